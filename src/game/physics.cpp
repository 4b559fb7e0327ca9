// The physics world and the contact group: created once by start-up (or a headless
// tool) through physics_open; the race code and the bikes use them through physics.h.
#include "game/physics.h"

dWorldID physics_world;
dJointGroupID contact_group;

void physics_open(dMessageFunction* fatal, dMessageFunction* message) {
  dInitODE2(0);
  dSetErrorHandler(fatal);
  dSetDebugHandler(fatal);
  dSetMessageHandler(message);
  physics_world = dWorldCreate();
  dWorldSetGravity(physics_world, 0, -32, 0);
  contact_group = dJointGroupCreate(0);
}
