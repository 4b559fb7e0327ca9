// The single ODE world of every bike's bodies and joints, and the joint group of the
// joints that act for one tick only. Start-up creates both (physics_open), shutdown
// destroys them.
#pragma once

#include <ode/ode.h>

static_assert(sizeof(dReal) == 8, "ODE must be built in double precision");

extern dWorldID physics_world;       // null until start-up creates it
extern dJointGroupID contact_group;  // null until start-up creates it

// Starts ODE, routes its error and debug reports to fatal and its messages to message,
// and creates the world (gravity 32 ft/s² downwards) and the contact group. Start-up
// and the headless tools call it once.
void physics_open(dMessageFunction* fatal, dMessageFunction* message);
