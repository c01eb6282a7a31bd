/*
 * Converts running-process records to and from JSON-like values. Decoding goes through a field
 * table, and writing emits the same six keys in the same order. contains_process looks up a record
 * by full equality.
 */
#include "processes/running_process.hpp"

namespace tessary {

Result<RunningProcess> decode_running_process(const ArgValue& v) {
  using P = RunningProcess;
  // Built once on the first call and shared by later calls.
  static const std::vector<RecordField<P>> fields = {
      field("program", &P::program, decode_string),
      field("name", &P::name, decode_string),
      field("pid", &P::pid, decode_u32),
      field("startedAt", &P::startedAt, decode_u64),
      field("executable", &P::executable, decode_string),
      field("isApp", &P::isApp, decode_bool),
  };
  return decode_record<P>(v, "RunningProcess", fields);
}

Result<std::vector<RunningProcess>> decode_running_processes(const ArgValue& v) {
  return decode_list<RunningProcess>(v, decode_running_process);
}

void write_running_process(JsonOut& out, const RunningProcess& process) {
  out.begin_object();
  out.key("program").string(process.program);
  out.key("name").string(process.name);
  out.key("pid").number(process.pid);
  out.key("startedAt").number(process.startedAt);
  out.key("executable").string(process.executable);
  out.key("isApp").boolean(process.isApp);
  out.end_object();
}

std::string serialize_running_process(const RunningProcess& process) {
  return json_text(process, write_running_process);
}

std::string serialize_running_processes(const std::vector<RunningProcess>& processes) {
  return json_array_text(processes, write_running_process);
}

// Because every field is compared, a reused pid with another start time or path is not found.
bool contains_process(const RunningProcess& process, const std::vector<RunningProcess>& list) {
  for (const auto& p : list)
    if (p == process) return true;
  return false;
}

}  // namespace tessary
