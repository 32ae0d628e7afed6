#pragma once
// The test clock lives with the persistence library's test helpers, so the
// tests of every library from there up share one.
#include "server/persistence/testing/RelogioTeste.h"
