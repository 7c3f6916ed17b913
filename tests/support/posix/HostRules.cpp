/*
 * Selects HostRules::Posix as the host's rules in this build.
 */
#include "tests/support/HostRules.h"

const HostRules Host = HostRules::Posix;
