uniform float u_shadowOn;
uniform vec2 u_texel;
uniform highp sampler2DShadow u_shadow;

float Shadow(vec4 at) {
  if (u_shadowOn < 0.5) return 1.0;
  vec3 p = at.xyz / at.w * 0.5 + 0.5;
  if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
  float z = p.z - 0.0015;
#ifdef TWO_TAPS
  // Two bilinear compares (eight depth samples) across the diagonal: half the reads of the soft
  // edge below, where every read is paid for on the processor.
  float s = texture(u_shadow, vec3(p.xy + vec2(-0.9, -0.5) * u_texel, z));
  s += texture(u_shadow, vec3(p.xy + vec2(0.9, 0.5) * u_texel, z));
  return s * 0.5;
#else
  // Four bilinear compares (sixteen depth samples) on a rotated grid: a soft edge for little work.
  float s = texture(u_shadow, vec3(p.xy + vec2(-0.6, -1.4) * u_texel, z));
  s += texture(u_shadow, vec3(p.xy + vec2(1.4, -0.6) * u_texel, z));
  s += texture(u_shadow, vec3(p.xy + vec2(0.6, 1.4) * u_texel, z));
  s += texture(u_shadow, vec3(p.xy + vec2(-1.4, 0.6) * u_texel, z));
  return s * 0.25;
#endif
}
