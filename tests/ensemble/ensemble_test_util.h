#pragma once
// Small conversions shared by the ensemble tests.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "foundation/vector.h"
#include "tests/support/fixtures.h"

