/*
 * Allocates bike records with calloc and releases them with free, so no constructor or destructor
 * runs.
 */
#include "bike_fixture.h"

#include <cstdlib>
#include <cstring>

#include "bike/bike_setup.h"

bike* bike_fixture_make(const char* model_name) {
  bike* b = (bike*)calloc(1, sizeof(bike));
  b->model = *bike_model_choose(model_name);
  b->engine_inertia = b->model.engine_inertia;
  b->landing_damping = 1.0f;
  b->last_bike_contact_tick = -1;
  b->robot_limit_tick = -1000000;
  b->gate_ticks.element_size = (int)sizeof(int);
  // Runs last, once the model row and the fields above are set.
  bike_setup_defaults(b);
  return b;
}

void bike_fixture_free(bike* b) {
  if (!b) return;
  free(b->gate_ticks.items);
  free(b);
}
