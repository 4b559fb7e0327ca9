// The single ODE world of every bike's bodies and joints, and the joint group of the
// joints that act for one tick only. Start-up creates both (physics_open), shutdown
// destroys them. Contact joints are made through physics_add_contact, which a thread
// can divert into a list of its own to be made later (the race tick gathers each
// bike's terrain contacts on worker threads and makes them in slot order).
#pragma once

#include <ode/ode.h>

static_assert(sizeof(dReal) == 8, "ODE must be built in double precision");

extern dWorldID physics_world;       // null until start-up creates it
extern dJointGroupID contact_group;  // null until start-up creates it

// Starts ODE, routes its error and debug reports to fatal and its messages to message,
// and creates the world (gravity 32 ft/s² downwards) and the contact group. Start-up
// and the headless tools call it once.
void physics_open(dMessageFunction* fatal, dMessageFunction* message);

// Lets the world's steps run on the worker threads (physics_step); physics_open does
// it for the world it creates. Call it before the world's first step.
void physics_use_workers(dWorldID world);
// One step of the world: on the worker threads for the world given to
// physics_use_workers (each island stepped whole by one thread, so the result is the
// same for any number of threads), else dWorldStep on the caller. most_islands bounds
// the islands the world can have (the bikes in it: each bike is one or part of one),
// and so the threads worth waking. The result is dWorldStep's.
int physics_step(dWorldID world, dReal step, int most_islands);

// A contact joint to make: the contact, its two bodies (either may be null) and the
// feedback record to attach (or null).
struct contact_request {
  dContact contact;
  dBodyID body1, body2;
  dJointFeedback* feedback;
};
struct contact_list {
  contact_request* items;
  int count, capacity;
};

// Makes the contact joint in contact_group, attached to body1 and body2, with the
// feedback record; nothing without a world. While the calling thread gathers contacts
// (physics_gather_contacts), the request goes to its list instead.
void physics_add_contact(const dContact* contact, dBodyID body1, dBodyID body2, dJointFeedback* feedback);
// The calling thread's contacts go to list from now on; null makes them right away again.
void physics_gather_contacts(contact_list* list);
// Makes the list's joints in their order and empties the list (its memory is kept).
void physics_make_contacts(contact_list* list);
