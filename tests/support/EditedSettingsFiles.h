// Settings files as editors save them: the same lines behind a UTF-8
// byte-order mark, ended by CR LF, LF or CR alone, or by a mix of them.
#pragma once

#include <string>
#include <vector>

namespace hktest {

struct TEditedSettingsFile {
  std::string What;
  std::string Bytes;
  bool Marked;  // begins with the byte-order mark
};

inline const std::string kUtf8Bom = "\xEF\xBB\xBF";

inline std::vector<TEditedSettingsFile> EditedSettingsFiles(const std::vector<std::string>& lines) {
  auto joined = [&](const std::vector<std::string>& breaks) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += lines[i] + breaks[i % breaks.size()];
    return text;
  };
  return {
      {"mark, CR LF", kUtf8Bom + joined({"\r\n"}), true},
      {"mark, LF", kUtf8Bom + joined({"\n"}), true},
      {"mark, CR", kUtf8Bom + joined({"\r"}), true},
      {"CR", joined({"\r"}), false},
      {"mark, mixed", kUtf8Bom + joined({"\r", "\n", "\r\n"}), true},
      {"mixed", joined({"\n", "\r\n", "\r"}), false},
  };
}

}  // namespace hktest
