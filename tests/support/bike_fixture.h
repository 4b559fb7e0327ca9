// Bikes for tests that need the record without ODE bodies: zeroed, with a model row
// copied in and the default setup applied.
#pragma once

#include "bike/bike.h"

bike* bike_fixture_make(const char* model_name);
void bike_fixture_free(bike* b);
