// Making, placing and releasing bikes: bike_create builds the seven bodies with their
// masses and the six joints of a bike in the physics world, loads its shapes, meshes
// and textures, applies the default setup and puts it in its rest pose; bike_reset,
// the placing and moving operations and bike_free serve race restart, time trial, the
// race tick and shutdown.
#pragma once

#include "render/texture.h"

struct bike;
struct model;

// 1 (the default): bike_create loads meshes, textures and the plate texture. The
// headless physics tools set 0; a bike without display data rides exactly the same.
extern int bike_create_display;

// A new bike of the named model (unknown names fall back with a console message) in
// the physics world; skins may be null. Never null: allocation failure ends the
// program. Skin names that would reach outside the search roots are ignored.
bike* bike_create(const char* model_name, int slot, const char* plate, const char* rider_body_skin,
                  const char* helmet_skin, const char* bike_skin, const char* wheels_skin);
// Destroys the bodies and joints and frees the record (meshes and file textures stay
// cached). Null is ignored.
void bike_free(bike* b);
// Back to the rest pose with every state cleared; the rider sits on the frame.
void bike_reset(bike* b);

// The mesh for a skin: the skin's variant of mesh_name (and the same file in the
// skin's folder), else none; without a skin or a variant, the plain mesh.
model* load_skin_mesh(const char* mesh_name, const char* skin_name, int warn);
// file_name up to its last ".", the skin's text from the first "-" after its last "/"
// up to the next "-", then new_extension (xmalloc, the caller frees); null when the
// file name has no extension or the skin fewer than two "-".
char* skin_variant_path(const char* file_name, const char* skin_name, const char* new_extension);
// The first "_norm" / "_spec" companion of the skin, then of the slot's default texture
// (its variant for the skin when there is one), that load_texture finds; 0 for none.
texture_id load_normal_map(const char* skin_name, const char* base_name);
texture_id load_specular_map(const char* skin_name, const char* base_name);

// Attaches the rider mount (the rider-to-frame hinge, both stops at 0) and anchors it
// for the frame's current pose; bike_create, bike_reset and reseating the rider.
void bike_attach_rider_mount(bike* b);

// Placing and moving (non-finite arguments are ignored).
void bike_translate(bike* b, float dx, float dy, float dz);
// Every body gets the rotation about the axis by the angle (not composed with its own)
// and its position turned about the world origin; for bikes in their rest pose.
void bike_rotate(bike* b, float ax, float ay, float az, float angle);
void bike_disable(bike* b);
void bike_enable(bike* b);
void bike_save_velocities(bike* b);
void bike_restore_velocities(bike* b);
// Moves every body from its cached position along the frame's velocity for n ticks,
// lifted so that the rear tyre's lowest ring point stays on the terrain.
void bike_extrapolate(bike* b, int n);
// The positions bike_extrapolate starts from (bike_reset and the state frame keep them).
void bike_cache_positions(bike* b);
