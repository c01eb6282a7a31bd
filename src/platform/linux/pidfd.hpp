// glibc 2.36's <sys/pidfd.h> declares its functions without C linkage.
#pragma once

extern "C" {
#include <sys/pidfd.h>
}
