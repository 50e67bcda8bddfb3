// Cases that need root (chattr, mounts, switching users) are skipped for other users, but never
// in CI, which runs as root: there a skip would hide a case that did not run.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#define REQUIRE_ROOT()                                                        \
  do {                                                                        \
    if (::geteuid() != 0) {                                                   \
      if (std::getenv("CI")) FAIL() << "this case needs root, and CI has it"; \
      GTEST_SKIP() << "needs root";                                           \
    }                                                                         \
  } while (0)
