#pragma once
// Our own GL 3.3 core calls come straight from libGL (GL_GLEXT_PROTOTYPES is set by the build).
#include <GL/gl.h>
#include <GL/glext.h>
