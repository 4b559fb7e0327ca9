// Weak placeholder of the camera record until the scene renderer defines it.
#include "game/placeholder.h"
#include "render/camera.h"

KV_PLACEHOLDER camera_record camera;
