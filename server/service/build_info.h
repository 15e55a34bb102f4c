#pragma once

namespace zv::server {

/// The release this build makes ("0.1.0").
const char* buildVersion();
/// The commit it was built from (12 hex digits, "-modified" when the tree had changes), or
/// "unknown" for a tree without its history.
const char* buildCommit();

} // namespace zv::server
