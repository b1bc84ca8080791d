// A stand-in for "menu" in the wine tests: appends "<its own file name> <BIOS_ICA>" to
// record.txt in the current folder and ends with status 7.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int, char** argv) {
  std::string self = argv[0] != nullptr ? argv[0] : "";
  const size_t slash = self.find_last_of("\\/");
  if (slash != std::string::npos) self = self.substr(slash + 1);
  const char* ica = std::getenv("BIOS_ICA");
  std::FILE* f = std::fopen("record.txt", "ab");
  if (f == nullptr) return 1;
  std::fprintf(f, "%s %s\n", self.c_str(), ica != nullptr ? ica : "(unset)");
  std::fclose(f);
  return 7;
}
