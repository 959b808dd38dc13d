// Per pixel, with the surface's pattern: meshes and the balls drawn as traced spheres. `lit` is the
// share of the light the shadow leaves. PLAIN leaves the patterns out: a software rasteriser runs
// every branch of them whatever the pattern is.
uniform int u_pattern;

vec4 Shade(vec3 world, vec3 n, vec3 local, float occ, float lit) {
  vec3 base = u_color;
#ifndef PLAIN
  if (u_pattern == 1) {
    float s = step(0.5, fract((local.x + local.y) * 2.0));
    base *= mix(1.0, 0.35, s);
  } else if (u_pattern == 2) {
    vec3 q = fract(local * 2.2) - 0.5;
    base = mix(base, vec3(1.0), 0.6 * (1.0 - smoothstep(0.16, 0.2, length(q))));
  } else if (u_pattern == 3) {
    // Rings about the mesh's own axis: a primitive's unit mesh puts that at its centre.
    float r = fract(length(local.xy) * 7.0);
    base *= mix(1.0, 0.45, smoothstep(0.42, 0.5, r) * (1.0 - smoothstep(0.9, 0.98, r)));
  }
#endif
  vec3 P, Q;
  Light(world, n, base, occ, P, Q);
  return Finish(P + Q * lit);
}
