// Prints the MD5 digest of each file argument as getFileMD5WithPath computes it, like md5sum.
#include <cstdio>

#include "probes/system_probes.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::printf("%s  %s\n", tarnivel::getFileMD5WithPath(argv[i]).c_str(), argv[i]);
  }
  return 0;
}
