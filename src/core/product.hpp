// The product's names, each written once. The version lives in
// page/package.json; the native side never shows it.
#pragma once

namespace tessary {

// The application id: also the credential store's service and the keyring's
// schema name.
inline constexpr char kAppId[] = "kr.dalvoren.tessary.tool";
inline constexpr char kProductName[] = "Tessary Tool";

}  // namespace tessary
