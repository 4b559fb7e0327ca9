// The world step on worker threads against ODE's own single-threaded step: the same
// scene stepped both ways stays identical to the bit, island by island.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/physics.h"
#include "platform/sys.h"

namespace {

// A scene of chains of bodies: hinges and sliders powered into their limits (whose
// forces ODE adds to the bodies while it steps, in joint order), each chain's first
// body on the ground through a contact, and, in some steps, neighbouring chains
// touching, which joins them into one island.
struct scene {
  dWorldID world = nullptr;
  dJointGroupID contacts = nullptr;
  std::vector<std::vector<dBodyID>> chains;

  scene() {
    world = dWorldCreate();
    dWorldSetGravity(world, 0, -32, 0);
    contacts = dJointGroupCreate(0);
    for (int c = 0; c < 13; c++) {
      std::vector<dBodyID> chain;
      int length = 2 + c % 4;
      for (int k = 0; k < length; k++) {
        dBodyID b = dBodyCreate(world);
        dMass m;
        dMassSetBoxTotal(&m, 1.0 + 0.25 * k, 1.0, 0.5 + 0.1 * c, 0.75);
        dBodySetMass(b, &m);
        dBodySetPosition(b, 3.0 * c, 1.0 + 0.1 * k, 1.2 * k);
        dBodySetAngularVel(b, 0.1 * k, 0.2 * c, -0.05 * k);
        chain.push_back(b);
      }
      for (int k = 1; k < length; k++) {
        dJointID j;
        if (k % 2) {
          j = dJointCreateHinge(world, nullptr);
          dJointAttach(j, chain[k - 1], chain[k]);
          dJointSetHingeAnchor(j, 3.0 * c, 1.0, 1.2 * k - 0.6);
          dJointSetHingeAxis(j, 1, 0, 0);
          dJointSetHingeParam(j, dParamLoStop, -0.05);
          dJointSetHingeParam(j, dParamHiStop, 0.05);
          dJointSetHingeParam(j, dParamVel, 4.0 + c);
          dJointSetHingeParam(j, dParamFMax, 40.0);
        } else {
          j = dJointCreateSlider(world, nullptr);
          dJointAttach(j, chain[k - 1], chain[k]);
          dJointSetSliderAxis(j, 0, 1, 0);
          dJointSetSliderParam(j, dParamLoStop, -0.02);
          dJointSetSliderParam(j, dParamHiStop, 0.02);
          dJointSetSliderParam(j, dParamVel, -2.0 - c);
          dJointSetSliderParam(j, dParamFMax, 30.0);
        }
      }
      chains.push_back(chain);
    }
  }

  ~scene() {
    dJointGroupDestroy(contacts);
    dWorldDestroy(world);
  }

  void contact(dBodyID a, dBodyID b, double x, double y, double z, double ny) {
    dContact c;
    memset(&c, 0, sizeof c);
    c.surface.mode = dContactSoftERP | dContactSoftCFM;
    c.surface.mu = 2.0;
    c.surface.soft_erp = 0.4;
    c.surface.soft_cfm = 0.001;
    c.geom.pos[0] = x;
    c.geom.pos[1] = y;
    c.geom.pos[2] = z;
    c.geom.normal[1] = ny;
    c.geom.depth = 0.01;
    dJointID j = dJointCreateContact(world, contacts, &c);
    dJointAttach(j, a, b);
  }

  // This step's contacts, always made in the same order.
  void touch(int step) {
    for (size_t c = 0; c < chains.size(); c++) {
      const dReal* p = dBodyGetPosition(chains[c][0]);
      contact(chains[c][0], nullptr, p[0], p[1] - 0.5, p[2], 1.0);
    }
    if ((step / 10) % 2 == 0)
      for (size_t c = 0; c + 1 < chains.size(); c += 3) {
        const dReal* p = dBodyGetPosition(chains[c].back());
        contact(chains[c].back(), chains[c + 1].back(), p[0] + 1.5, p[1], p[2], -1.0);
      }
  }
};

TEST(PhysicsThreads, IslandsSteppedOnManyThreadsMatchTheSingleThreadedStep) {
  // The option is read once, on the first use of the workers, which is below.
  setenv("WOLK_OPTIONS", "[threads:4]", 1);
  dInitODE2(0);
  ASSERT_EQ(workers_count(), 4);
  scene threaded, plain;
  physics_use_workers(threaded.world);
  for (int step = 0; step < 300; step++) {
    threaded.touch(step);
    plain.touch(step);
    ASSERT_EQ(physics_step(threaded.world, 1.0 / 128.0, (int)threaded.chains.size()), 1) << "step " << step;
    ASSERT_EQ(dWorldStep(plain.world, 1.0 / 128.0), 1) << "step " << step;
    dJointGroupEmpty(threaded.contacts);
    dJointGroupEmpty(plain.contacts);
    for (size_t c = 0; c < plain.chains.size(); c++)
      for (size_t k = 0; k < plain.chains[c].size(); k++) {
        dBodyID a = threaded.chains[c][k], b = plain.chains[c][k];
        const dReal* const of_a[4] = {dBodyGetPosition(a), dBodyGetQuaternion(a), dBodyGetLinearVel(a),
                                      dBodyGetAngularVel(a)};
        const dReal* const of_b[4] = {dBodyGetPosition(b), dBodyGetQuaternion(b), dBodyGetLinearVel(b),
                                      dBodyGetAngularVel(b)};
        for (int q = 0; q < 4; q++)
          ASSERT_EQ(memcmp(of_a[q], of_b[q], (q == 1 ? 4 : 3) * sizeof(dReal)), 0)
              << "step " << step << ", chain " << c << ", body " << k << ", quantity " << q;
      }
  }
  // The scene moved: the comparison is not of bodies at rest.
  const dReal* v = dBodyGetLinearVel(plain.chains[5][1]);
  EXPECT_GT(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1e-6);
}

}  // namespace
