// Test helpers of the race modules that need a whole race: fresh search roots with the
// tests' small track installed as "testtrack" (and the shipped archive for the bikes'
// shapes when it has been built), the track list and "Track" choice, the physics world,
// and headless bikes. The destructor frees every slot, the track and the world.
#pragma once

#include <memory>
#include <string>

struct files_temp_roots;

struct races_world {
  std::unique_ptr<files_temp_roots> roots;
  races_world();
  ~races_world();
  races_world(const races_world&) = delete;
  races_world& operator=(const races_world&) = delete;
  // Root 0 and the installation root.
  std::string home() const;
  std::string install() const;
};

// Gate assignments: the first n gates get value, the rest 0.
void races_gates(int n, int value);
