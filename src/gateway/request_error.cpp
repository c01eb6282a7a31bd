/*
 * Maps each RequestErrorKind to a fixed message in both languages and returns the English or the
 * Korean one. The network kind, and any value outside the listed enumerators, share the general
 * network-failure message.
 */
#include "gateway/request_error.hpp"

#include "core/locale.hpp"

namespace tessary {
namespace {

// Built from constant literals on each call. The network case breaks out of the switch, so it and
// any unlisted value reach the final return, which also gives every path a return.
BilingualText message(RequestErrorKind kind) {
  switch (kind) {
    case RequestErrorKind::timeout:
      return {"서버 연결 시간이 초과됐습니다. 네트워크와 VPN 상태를 확인한 뒤 다시 시도하세요.",
              "The request timed out. Check your network and VPN, then try again."};
    case RequestErrorKind::tls:
      return {
          "보안 연결(TLS/인증서)에 실패했습니다. Mac의 날짜·시간과 키체인의 신뢰 인증서, 회사 보안 프록시 "
          "설정을 확인하세요.",
          "The secure connection (TLS/certificate) failed. Check the system clock, trusted system "
          "certificates, and corporate security proxy settings."};
    case RequestErrorKind::dns:
      return {"서버 주소를 찾지 못했습니다(DNS). 엔드포인트 주소, 인터넷 연결 및 VPN/DNS 설정을 확인하세요.",
              "The server address could not be resolved (DNS). Check the endpoint, internet connection, and "
              "VPN/DNS settings."};
    case RequestErrorKind::refused:
      return {"서버 또는 프록시가 연결을 거부했습니다. 주소와 포트, 서버 상태 및 시스템 프록시 설정을 확인하세요.",
              "The server or proxy refused the connection. Check the address, port, server status, and system "
              "proxy settings."};
    case RequestErrorKind::network:
      break;
  }
  return {
      "네트워크 연결에 실패했습니다. 인터넷 연결, 시스템 프록시, VPN 및 방화벽의 Tessary Tool 연결 허용 여부를 "
      "확인한 뒤 다시 시도하세요.",
      "The network connection failed. Check internet access, system proxy, VPN, and firewall access for "
      "Tessary Tool, then try again."};
}

}  // namespace

// The chosen text is copied into an owned string before the temporary BilingualText from message
// goes away.
std::string request_error_text(RequestErrorKind kind, bool english) { return std::string(message(kind).pick(english)); }

}  // namespace tessary
