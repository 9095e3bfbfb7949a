// One object of each kind the exit-time destructor check must refuse: a
// file-scope table and a function-local one, both with destructors.
#include <vector>

namespace {
std::vector<int> g_table(4);
}  // namespace

int ExitDestructorFaultSize() {
  static std::vector<int> local(2);
  return int(g_table.size() + local.size());
}
