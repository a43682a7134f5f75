// The main window: layout, entry behaviours, adding observations, settings at creation, report files.
#include "app/uApp.h"
#include "app/uMain.h"
#include "tests/window_fakes.h"

namespace nocturo::test {
namespace {
} // namespace
} // namespace nocturo::test
