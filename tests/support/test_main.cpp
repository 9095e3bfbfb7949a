// The test programs' entry: GoogleTest's, and then how the run ended, for the
// runner that asked for it (support/result_file.h).
#include <gtest/gtest.h>

#include "support/result_file.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return kxtest::ResultFileRun([] { return RUN_ALL_TESTS(); });
}
