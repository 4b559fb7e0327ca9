// The physics world and the contact group: created once by start-up (or a headless
// tool) through physics_open; the race code and the bikes use them through physics.h.
#include "game/physics.h"

#include <cstdlib>

#include "game/util.h"

// Turns contact requests into ODE joints, either at once or by way of a per-thread list that one
// thread later replays in order, because creating joints changes the shared world and group.
dWorldID physics_world;
dJointGroupID contact_group;

void physics_open(dMessageFunction* fatal, dMessageFunction* message) {
  dInitODE2(0);
  dSetErrorHandler(fatal);
  dSetDebugHandler(fatal);
  dSetMessageHandler(message);
  physics_world = dWorldCreate();
  dWorldSetGravity(physics_world, 0, -32, 0);
  physics_use_workers(physics_world);
  contact_group = dJointGroupCreate(0);
}

namespace {

// Being per thread, it lets workers gather side by side without a lock, each into its own list.
thread_local contact_list* gathering;

void make_joint(const contact_request& r) {
  if (!physics_world || !contact_group) return;
  dJointID j = dJointCreateContact(physics_world, contact_group, &r.contact);
  dJointAttach(j, r.body1, r.body2);
  // ODE keeps this pointer and writes the forces during the step, so the record must outlive the
  // joint.
  if (r.feedback) dJointSetFeedback(j, r.feedback);
}

}  // namespace

void physics_add_contact(const dContact* contact, dBodyID body1, dBodyID body2, dJointFeedback* feedback) {
  contact_request r;
  // Copied by value, so a gathered request stays valid after the caller's contact is gone.
  r.contact = *contact;
  r.body1 = body1;
  r.body2 = body2;
  r.feedback = feedback;
  contact_list* list = gathering;
  if (!list) {
    make_joint(r);
    return;
  }
  if (list->count == list->capacity) {
    // A zeroed list starts with 16 entries; the 17th request doubles it to 32.
    int capacity = list->capacity ? list->capacity * 2 : 16;
    list->items = (contact_request*)xrealloc(list->items, (size_t)capacity * sizeof(contact_request));
    list->capacity = capacity;
  }
  list->items[list->count++] = r;
}

void physics_gather_contacts(contact_list* list) { gathering = list; }

void physics_make_contacts(contact_list* list) {
  for (int i = 0; i < list->count; i++) make_joint(list->items[i]);
  list->count = 0;
}
