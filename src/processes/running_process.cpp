#include "processes/running_process.hpp"

namespace tessary {

Result<RunningProcess> decode_running_process(const ArgValue& v) {
  using P = RunningProcess;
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

}  // namespace tessary
