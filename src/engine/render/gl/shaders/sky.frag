in vec3 v_ray;
in vec2 v_ndc;
uniform vec2 u_yaw;  // its cosine and sine: a software rasteriser would work them out at every pixel
uniform float u_exposure;
uniform float u_time;
uniform vec3 u_top;
uniform vec3 u_horizon;
uniform vec3 u_bottom;
uniform vec3 u_sunDir;  // of unit length
uniform vec3 u_sun;
uniform vec3 u_sunSize;  // the disc's angle, the cosines of it and of the inner disc's
uniform vec3 u_cloud;
uniform float u_coverage;
uniform float u_cloudAlpha;
uniform float u_stars;
uniform float u_aurora;
uniform sampler2D u_noise;
out vec4 o_color;

float Hash(vec3 p) {
  p = fract(p * 0.3183099 + 0.1);
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

void main() {
  // Look a little upwards so the horizon glow sits low on the screen.
  vec3 r = normalize(v_ray);
  float cp = cos(0.22), sp = sin(0.22);
  r = vec3(r.x, r.y * cp + r.z * sp, -r.y * sp + r.z * cp);
  float cy = u_yaw.x, sy = u_yaw.y;
  vec3 d = vec3(cy * r.x + sy * r.z, r.y, -sy * r.x + cy * r.z);
  float el = asin(clamp(d.y, -1.0, 1.0));
  float az = atan(d.x, -d.z);
  vec3 col = el > 0.0 ? mix(u_horizon, u_top, smoothstep(0.0, 0.75, el))
                      : mix(u_horizon, u_bottom, smoothstep(0.0, 0.35, -el));
  // Each part is compiled in only where the sky has it (see Renderer::SkyProgram).
#ifdef STARS
  // Stars: one candidate a cell of the direction grid.
  if (u_stars > 0.0) {
    vec3 g = d * 140.0;
    vec3 cell = floor(g);
    float h = Hash(cell);
    if (h > 1.0 - 0.09 * u_stars) {
      vec3 c = vec3(Hash(cell + 1.7), Hash(cell + 3.1), Hash(cell + 5.3)) * 0.6 + 0.2;
      float dist = length(fract(g) - c);
      float tw = 0.65 + 0.35 * sin(u_time * (1.5 + h * 4.0) + h * 60.0);
      float s = smoothstep(0.16, 0.0, dist) * tw * smoothstep(-0.05, 0.3, el);
      col += vec3(1.0, 0.95, 0.88) * s * u_stars * 1.6;
    }
  }
#endif
#ifdef AURORA
  if (u_aurora > 0.0) {
    float wave = texture(u_noise, vec2(az / 6.2831853 * 3.0, u_time * 0.01)).r;
    float band = exp(-pow((el - 0.42 - 0.12 * (wave - 0.5)) / 0.11, 2.0));
    float curtain = 0.55 + 0.45 * texture(u_noise, vec2(az / 6.2831853 * 12.0, 0.3 + u_time * 0.02)).g;
    col += mix(vec3(0.05, 0.8, 0.45), vec3(0.45, 0.2, 0.8), smoothstep(0.35, 0.65, el)) * band * curtain * u_aurora;
  }
#endif
#ifdef SUN
  if (u_sunSize.x > 0.0) {
    float sd = dot(d, u_sunDir);
    // The glow's powers by products: cheaper to compile than pow's exp and log.
    float s1 = max(sd, 0.0), s2 = s1 * s1, s4 = s2 * s2, s5 = s4 * s1, s10 = s5 * s5, s20 = s10 * s10;
    col += u_sun * (s20 * s20 * 0.45 + s4 * s2 * 0.18);
    col = mix(col, u_sun * 1.6, smoothstep(u_sunSize.y, u_sunSize.z, sd));
  }
#endif
#ifdef CLOUDS
  if (u_cloudAlpha > 0.0) {
    vec2 uv = vec2(az / 6.2831853 * 4.0, el * 1.3);
    float n = texture(u_noise, uv).r * 0.65 + texture(u_noise, uv * 2.0 + 0.37).g * 0.35;
    float c = smoothstep(u_coverage, u_coverage + 0.22, n) * smoothstep(0.95, 0.15, abs(el - 0.18) * 2.0);
    vec3 lit = u_cloud * (0.8 + 0.4 * smoothstep(0.3, 0.8, n));
    col = mix(col, lit, c * u_cloudAlpha);
  }
#endif
  // A soft vignette keeps the eye on the middle.
  col *= u_exposure * (1.0 - 0.28 * dot(v_ndc * vec2(0.8, 0.6), v_ndc * vec2(0.8, 0.6)));
  o_color = vec4(sqrt(max(col, 0.0)), 1.0);
}
