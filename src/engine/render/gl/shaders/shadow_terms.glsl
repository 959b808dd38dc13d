uniform vec2 u_texel;
uniform highp sampler2DShadow u_shadow;

// `at` is already in the shadow map's terms, 0..1 every way (u_light maps there; the light's view is
// orthographic, so w is 1). Off the map, a tap reads the map's border ring, which no caster is ever
// drawn into: lit. Past the map's far end, or where u_light gives every point a depth of 0 (no
// shadows this frame), a depth of 0 is lit too. So no test here but the one for the far end: a
// software rasteriser pays for every test at every pixel.
float Shadow(vec4 at) {
  vec2 p = at.xy;
  float z = at.z < 1.0 ? at.z - 0.0015 : 0.0;
#ifdef TWO_TAPS
  // Two bilinear compares (eight depth samples) across the diagonal: half the reads of the soft
  // edge below, where every read is paid for on the processor.
  float s = texture(u_shadow, vec3(p + vec2(-0.9, -0.5) * u_texel, z));
  s += texture(u_shadow, vec3(p + vec2(0.9, 0.5) * u_texel, z));
  return s * 0.5;
#else
  // Four bilinear compares (sixteen depth samples) on a rotated grid: a soft edge for little work.
  float s = texture(u_shadow, vec3(p + vec2(-0.6, -1.4) * u_texel, z));
  s += texture(u_shadow, vec3(p + vec2(1.4, -0.6) * u_texel, z));
  s += texture(u_shadow, vec3(p + vec2(0.6, 1.4) * u_texel, z));
  s += texture(u_shadow, vec3(p + vec2(-1.4, 0.6) * u_texel, z));
  return s * 0.25;
#endif
}
