flat in vec4 v_sphere;
flat in mat3 v_turn;
in vec3 v_world;
uniform mat4 u_viewProj;
uniform mat4 u_light;
out vec4 o_color;
// QUAD_DEPTH keeps the quad's own depth, through the ball's nearest point (traced.vert): a software
// rasteriser tests depth before shading only where the shader writes none. Walls and the goal reach
// further forward than a ball, so they still hide it where they should; balls against balls differ
// from the true sphere's depth by a pixel where they touch.
void main() {
  vec3 c = v_sphere.xyz;
  float r = v_sphere.w;
  vec3 dir = normalize(v_world - u_eye);
  vec3 oc = u_eye - c;
  float b = dot(oc, dir);
  float h = b * b - (dot(oc, oc) - r * r);
  if (h < 0.0) discard;
  vec3 p = u_eye + dir * (-b - sqrt(h));
  vec3 n = (p - c) / r;
#ifndef QUAD_DEPTH
  vec4 clip = u_viewProj * vec4(p, 1.0);
  gl_FragDepth = clip.z / clip.w * 0.5 + 0.5;
#endif
#ifdef UNSHADOWED
  // A ball's far side is dark by the light's angle alone, and with the light from the front other
  // things' shadows rarely reach a ball: on a software rasteriser the lookups were a third of its cost.
  float lit = 1.0;
#else
  float lit = Shadow(u_light * vec4(p + n * 0.015, 1.0));
#endif
  o_color = Shade(p, n, n * v_turn, 1.0, lit);
}
