// The light's terms, shared by every lit surface and by both stages: the lit colour is P + Q times
// the shadow, since the shadow dims only the light's own share.
uniform vec3 u_color;
uniform float u_gloss;
uniform float u_emissive;
uniform vec3 u_toLight;
uniform vec3 u_lightColor;
uniform vec3 u_ambTop;
uniform vec3 u_ambBottom;
uniform vec3 u_eye;

void Light(vec3 world, vec3 n, vec3 base, float occ, out vec3 P, out vec3 Q) {
  vec3 v = normalize(u_eye - world);
  vec3 h = normalize(u_toLight + v);
  float ndl = max(dot(n, u_toLight), 0.0);
  vec3 amb = mix(u_ambBottom, u_ambTop, n.y * 0.5 + 0.5) * occ;
  float shinePow = mix(12.0, 110.0, u_gloss);
  float shineAmt = mix(0.05, 0.7, u_gloss);
  vec3 shine = u_lightColor * pow(max(dot(n, h), 0.0), shinePow) * shineAmt;
  float rim = 1.0 - max(dot(n, v), 0.0);
  float fres = rim * rim * rim * mix(0.04, 0.3, u_gloss);
  float e = clamp(u_emissive, 0.0, 1.0);
  P = mix(base * amb + fres * u_ambTop, base * (0.9 + 0.35 * u_emissive), e);
  Q = (base * u_lightColor * ndl + shine) * (1.0 - e) + shine * (0.5 * e);
}

// A soft roll-off of the highlights, then gamma.
vec4 Finish(vec3 col) {
  col = col / (1.0 + 0.18 * col);
  return vec4(sqrt(col), 1.0);
}
