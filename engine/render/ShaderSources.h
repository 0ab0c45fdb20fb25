/*
 * Holds the shader text for lit surfaces, shadow map depth, outlines, contact shadows and the sky,
 * as vertex and fragment pairs. The vertex inputs use the names that Shader::Build ties to fixed
 * locations, so renaming one here breaks that link. The lit fragment source is not complete GLSL:
 * its POINT_LIGHTS marker has to be replaced by copies of kPointLight, or by nothing, before
 * compiling. Those copies read and add to locals of its main, such as N, V, light and highlight.
 * Lighting is worked out in linear colour and converted at the end, while sky, fog and outline
 * colours arrive ready for display.
 */
#pragma once
// GLSL 330 core sources of the renderer's programs.

namespace engine::render::shaders {

// Must equal MAX_POINT in kLitFragment, which sizes the uniform arrays there; the index put in
// place of K in kPointLight therefore runs from 0 to 7 at most.
inline constexpr int kMaxPointLights = 8;

// Scaling x by 2 gives the cofactor diagonal (1, 2, 2), so a normal (1, 1, 0) becomes (1, 2, 0),
// the same direction as the inverse transpose's (0.5, 1, 0). Mirroring x gives (1, -1, -1) and a
// negative dot product, so side is -1 and a normal along +x ends up along -x, as it should. Tiling
// is applied before the offset, so the offset counts in repeats of the texture and does not grow
// with the tiling.
inline constexpr const char* kLitVertex = R"(#version 330 core
in vec3 aPosition;
in vec3 aNormal;
in vec2 aUV;
in vec4 aColor;
// Per instance: every renderer sharing a mesh and a look is one instanced draw.
in mat4 aModel;
in vec4 aTint;  // the material's colour, linear
uniform mat4 uViewProj;
uniform vec2 uTiling;
uniform vec2 uOffset;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUV;
out vec4 vColor;
void main() {
    vec4 w = aModel * vec4(aPosition, 1.0);
    vWorld = w.xyz;
    // The cofactor matrix turns normals like the inverse transpose, up to a scale the normalize
    // removes; its sign follows the determinant, so mirrored instances flip it back.
    mat3 m = mat3(aModel);
    mat3 cof = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    float side = dot(m[0], cof[0]) < 0.0 ? -1.0 : 1.0;
    vNormal = normalize(cof * aNormal) * side;
    vUV = aUV * uTiling + uOffset;
    vColor = aColor * aTint;
    gl_Position = uViewProj * w;
}
)";

// SunShadow sums four taps, each 0 to 1, and scales by 0.25 last, so the two maps are compared as
// sums: 2 still and 3 moving give min 2, half lit. With uShadowStrength 0.7 that leaves 0.65 of
// the sun. Places outside the map count as lit. The bias uses the normal from before the back-face
// flip. Smoothness 0, 0.5 and 1 give shininess 2, 64 and 2048. Fog is mixed in after the gamma
// step because its colour is already in display space. At a fully grazing angle, alpha 0.2 rises
// to 0.2 + 0.8 * 0.6 = 0.68.
inline constexpr const char* kLitFragment = R"(#version 330 core
#define MAX_POINT 8
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
in vec4 vColor;
out vec4 fragColor;

uniform vec3 uEmission;       // linear
uniform sampler2D uAlbedo;    // sRGB texture, read as linear
uniform int uHasAlbedo;
uniform float uSmoothness;
uniform float uSpecular;
uniform int uReceiveShadows;
uniform int uPlainAlpha;      // sprites and text: the texture's alpha as it is, no glassy rim

uniform vec3 uCameraPos;
uniform int uSunOn;
uniform vec3 uSunDir;         // the way the light travels
uniform vec3 uSunColor;
uniform int uShadowOn;
uniform sampler2DShadow uShadowMap;         // what keeps still
uniform sampler2DShadow uMovingShadowMap;   // what moves, drawn with the same matrix
uniform int uMovingShadowOn;
// The shadow map's place is found here from the world position rather than passed down from the
// vertices: a software rasteriser sets up every varying of every triangle on its main thread.
uniform mat4 uShadowMatrix;
uniform float uShadowNormalBias;
uniform float uShadowStrength;
uniform vec2 uShadowTexel;

uniform vec3 uPointPos[MAX_POINT];
uniform vec3 uPointColor[MAX_POINT];
uniform float uPointRange[MAX_POINT];
uniform vec3 uPointDir[MAX_POINT];    // spot lights: where the cone points
uniform vec2 uPointCone[MAX_POINT];   // cosines of the outer and inner half angles; point lights (-2, -1)

uniform vec3 uAmbientSky;
uniform vec3 uAmbientGround;
uniform vec3 uFogColor;       // display space
uniform float uFogDensity;
uniform float uExposure;
uniform float uVignette;
uniform vec2 uViewport;

float SunShadow(vec3 normal) {
    // Sampling the shadow a little off the surface keeps lit faces free of acne.
    vec4 at = uShadowMatrix * vec4(vWorld + normal * uShadowNormalBias, 1.0);
    vec3 p = at.xyz / at.w * 0.5 + 0.5;
    if (p.z >= 1.0 || p.x <= 0.0 || p.y <= 0.0 || p.x >= 1.0 || p.y >= 1.0) return 1.0;
    // Four bilinear comparisons: a soft 4x4 filter for the price of four taps.
    vec2 o = uShadowTexel * 0.75;
    float s = texture(uShadowMap, vec3(p.xy + vec2(-o.x, -o.y), p.z));
    s += texture(uShadowMap, vec3(p.xy + vec2(o.x, -o.y), p.z));
    s += texture(uShadowMap, vec3(p.xy + vec2(-o.x, o.y), p.z));
    s += texture(uShadowMap, vec3(p.xy + vec2(o.x, o.y), p.z));
    // The darker of the two maps: a moving shadow over a still one is not darker than either.
    if (uMovingShadowOn == 1 && s > 0.0) {
        float m = texture(uMovingShadowMap, vec3(p.xy + vec2(-o.x, -o.y), p.z));
        m += texture(uMovingShadowMap, vec3(p.xy + vec2(o.x, -o.y), p.z));
        m += texture(uMovingShadowMap, vec3(p.xy + vec2(-o.x, o.y), p.z));
        m += texture(uMovingShadowMap, vec3(p.xy + vec2(o.x, o.y), p.z));
        s = min(s, m);
    }
    return s * 0.25;
}

// A filmic curve: gentle toe, soft shoulder, so lamps and sunlit patches roll off instead of clipping.
vec3 Tonemap(vec3 x) {
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

void main() {
    vec4 base = vColor;
    if (uHasAlbedo == 1) base *= texture(uAlbedo, vUV);
    if (uPlainAlpha == 1 && base.a < 0.004) discard;
    vec3 N = normalize(vNormal);
    vec3 outward = N;
    if (!gl_FrontFacing) N = -N;
    vec3 V = normalize(uCameraPos - vWorld);
    float shininess = exp2(1.0 + 10.0 * uSmoothness);
    float specNorm = (shininess + 8.0) / 25.1327;
    float fv = 1.0 - max(dot(N, V), 0.0);
    float fv2 = fv * fv;
    float fresnel = 0.04 + 0.96 * fv2 * fv2 * fv;

    vec3 light = mix(uAmbientGround, uAmbientSky, N.y * 0.5 + 0.5);
    vec3 highlight = vec3(0.0);
    if (uSunOn == 1) {
        vec3 L = -uSunDir;
        float ndl = max(dot(N, L), 0.0);
        if (ndl > 0.0) {
            float sh = 1.0;
            if (uShadowOn == 1 && uReceiveShadows == 1) sh = mix(1.0 - uShadowStrength, 1.0, SunShadow(outward));
            light += uSunColor * ndl * sh;
            vec3 H = normalize(L + V);
            highlight += uSunColor * pow(max(dot(N, H), 0.0), shininess) * specNorm * ndl * sh;
        }
    }
    POINT_LIGHTS
    vec3 c = base.rgb * light + highlight * uSpecular * (0.25 + fresnel) + uEmission;
    c = Tonemap(c * uExposure);
    c = pow(c, vec3(1.0 / 2.2));

    float dist = length(uCameraPos - vWorld);
    float fog = 1.0 - exp(-(uFogDensity * dist) * (uFogDensity * dist));
    c = mix(c, uFogColor, fog);

    vec2 q = gl_FragCoord.xy / uViewport - 0.5;
    c *= 1.0 - uVignette * dot(q, q) * 1.4;
    // A little noise breaks up banding in the smooth gradients of walls and ceiling.
    c += (fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5) / 255.0;
    // Glass reflects more at grazing angles, so it reads as glass.
    float alpha = uPlainAlpha == 1 ? base.a : clamp(base.a + fresnel * (1.0 - base.a) * 0.6, 0.0, 1.0);
    fragColor = vec4(c, alpha);
}
)";

// One point or spot light. The renderer builds a program for each number of lights and writes
// this out once per light with K replaced by its index: with literal indices and no loop or
// branch a software rasteriser does only the work of the lights there are (a loop over the
// arrays costs it several times more).
inline constexpr const char* kPointLight = R"(
    {
        vec3 Lv = uPointPos[K] - vWorld;
        float d2 = dot(Lv, Lv);
        float r2 = uPointRange[K] * uPointRange[K];
        vec3 L = Lv * inversesqrt(max(d2, 1e-8));
        // Inverse square, windowed to reach exactly zero at the range.
        float q = d2 / r2;
        float f = clamp(1.0 - q * q, 0.0, 1.0);
        float att = f * f / (d2 + 1.0) * smoothstep(uPointCone[K].x, uPointCone[K].y, dot(-L, uPointDir[K]));
        float ndl = max(dot(N, L), 0.0);
        light += uPointColor[K] * (ndl * att);
        // Schlick's stand-in for pow(n·h, shininess): a divide instead of a log and an exp per light.
        float nh = max(dot(N, normalize(L + V)), 0.0);
        highlight += uPointColor[K] * (nh / (shininess - shininess * nh + nh) * specNorm * ndl * att);
    }
)";

inline constexpr const char* kDepthVertex = R"(#version 330 core
in vec3 aPosition;
in mat4 aModel;  // per instance
uniform mat4 uLightVP;
void main() { gl_Position = uLightVP * (aModel * vec4(aPosition, 1.0)); }
)";

// The depth is written without any help from the shader, so main stays empty. With no texture read
// and no discard, a caster's see-through texels still block light like solid ones.
inline constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// Outlines: the mesh pushed out a fixed number of pixels on screen. The push follows the vertex's
// place in the mesh's box, not its normal, so the split normals of flat-shaded corners cannot
// tear the hull apart; scaled so its larger screen component is one, every silhouette edge of a
// box moves out by the full width.
inline constexpr const char* kOutlineVertex = R"(#version 330 core
in vec3 aPosition;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform vec3 uCentre;
uniform vec3 uHalf;
uniform float uWidth;     // pixels
uniform vec2 uViewport;
void main() {
    vec4 clip = uViewProj * (uModel * vec4(aPosition, 1.0));
    vec3 outward = mat3(uModel) * ((aPosition - uCentre) / uHalf);
    vec4 d = uViewProj * vec4(outward, 0.0);
    // The screen direction of that push: the derivative of the perspective divide.
    vec2 s = (d.xy * clip.w - clip.xy * d.w) * uViewport;
    float m = max(abs(s.x), abs(s.y));
    if (m > 1e-6 && clip.w > 0.0) clip.xy += s / m * uWidth * 2.0 / uViewport * clip.w;
    gl_Position = clip;
}
)";

// The colour goes out untouched, alpha included: running it through the lit pass's tone curve or
// gamma would shift it, since it is given in display space.
inline constexpr const char* kOutlineFragment = R"(#version 330 core
uniform vec4 uColor;   // display space
out vec4 fragColor;
void main() { fragColor = uColor; }
)";

// Contact shadows: a quad on the floor per object; the patch darkens what is drawn there, full
// over the footprint's middle and fading out past its edge.
inline constexpr const char* kContactVertex = R"(#version 330 core
in vec3 aPosition;
in vec3 aNormal;   // x, z: the point's place from the footprint's centre (metres); y unused
in vec2 aUV;       // the footprint's half size
in vec4 aColor;    // x: spread, y: opacity
uniform mat4 uViewProj;
out vec2 vPlace;
out vec2 vHalf;
out vec2 vShape;
void main() {
    vPlace = aNormal.xz;
    vHalf = aUV;
    vShape = aColor.xy;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// For a half size of (0.5, 0.3), the point (0.8, 0.7) gives q = (0.3, 0.4) and d = 0.5. The fade
// starts half a spread inside the edge and ends one spread outside; on the edge itself about 74%
// of the opacity is left. The spread must be above 0, as smoothstep is undefined when its two
// edges meet. The colour is plain black, so the floor is darkened in proportion only when blending
// by alpha is on.
inline constexpr const char* kContactFragment = R"(#version 330 core
in vec2 vPlace;
in vec2 vHalf;
in vec2 vShape;
out vec4 fragColor;
void main() {
    // Signed distance to the footprint's rectangle, negative inside.
    vec2 q = abs(vPlace) - vHalf;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0);
    float a = vShape.y * (1.0 - smoothstep(-0.5 * vShape.x, vShape.x, d));
    fragColor = vec4(0.0, 0.0, 0.0, a);
}
)";

// Reads no vertex attributes: vertices 0, 1 and 2 become (-1, -1), (3, -1) and (-1, 3), one
// triangle that covers the whole screen without a diagonal seam. With z equal to w the depth comes
// out as 1, the far plane, so a depth test against a buffer cleared to 1 has to let equal values
// pass. vDir is left at full length so it interpolates evenly; the fragment stage normalizes it.
inline constexpr const char* kSkyVertex = R"(#version 330 core
uniform mat4 uInvViewProj;
uniform vec3 uCameraPos;
out vec3 vDir;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vec4 far = uInvViewProj * vec4(p, 1.0, 1.0);
    vDir = far.xyz / far.w - uCameraPos;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Both branches start from uHorizon at d.y = 0, so there is no seam at eye level. The zenith
// colour is reached at d.y = 0.55, about 33 degrees up, and the ground colour at 0.08, under 5
// degrees down. The vignette and noise repeat the formulas in kLitFragment and should change
// together with them, or the sky and the surfaces in front of it would darken differently. In a
// corner dot(q, q) is 0.5, so the colour is scaled by 1 - 0.7 * uVignette.
inline constexpr const char* kSkyFragment = R"(#version 330 core
in vec3 vDir;
out vec4 fragColor;
uniform vec3 uZenith;   // display space
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform float uVignette;
uniform vec2 uViewport;
void main() {
    vec3 d = normalize(vDir);
    vec3 c = d.y >= 0.0 ? mix(uHorizon, uZenith, smoothstep(0.0, 0.55, d.y)) : mix(uHorizon, uGround, smoothstep(0.0, 0.08, -d.y));
    vec2 q = gl_FragCoord.xy / uViewport - 0.5;
    c *= 1.0 - uVignette * dot(q, q) * 1.4;
    c += (fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715)))) - 0.5) / 255.0;
    fragColor = vec4(c, 1.0);
}
)";

}  // namespace engine::render::shaders
