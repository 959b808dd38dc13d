// The model matrix of the lit and depth vertex shaders: one per draw, or one per instance.
#ifdef INSTANCED
layout(location = 3) in mat4 a_instance;
#define u_model a_instance
#else
uniform mat4 u_model;
#endif
