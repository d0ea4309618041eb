/*
 * Holds the GLSL sources and turns them into linked programs. Program::build puts the version line
 * and the caller's defines in front of a vertex and a fragment source, compiles and links them and
 * leaves the result in id, so one source can give several programs through its #if blocks.
 * Program::loc then finds uniforms by name and remembers the answers until destroy. The surface
 * and depth vertex stages read a model matrix per instance from attributes 3 to 6, while the
 * fullscreen stage makes one triangle from gl_VertexID and needs no vertex data.
 */
#include "engine/render/gl_shaders.h"

#include "engine/core/log.h"

#include <vector>

namespace eng::gl {

// The match is exact and case-sensitive, and any other name falls back to Standard: "Water" gives
// Water, but "water" or an empty name gives Standard.
Surface surfaceFor(const std::string& s) {
    if (s == "Mobile/Diffuse") return Surface::Diffuse;
    if (s == "Water") return Surface::Water;
    if (s == "Unlit" || s == "UI") return Surface::Unlit;
    if (s == "Emissive") return Surface::Emissive;
    return Surface::Standard;
}

const char* versionLine() {
    // GLSL wants #version ahead of everything else, so this text must open each source. The ES
    // branch also states precisions, because ES fragment shaders have no default for float and ES
    // has none for sampler2DShadow.
    return eng::glIsDesktop() ? "#version 330 core\n#define SCREEN_SPACE noperspective\n"
                              : "#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n#define SCREEN_SPACE\n";
}

namespace {
// Returns a shader the caller must delete, or 0 after logging the driver's message and deleting
// the failed shader itself.
GLuint compile(GLenum type, const std::string& src, const std::string& label) {
    GLuint s = glCreateShader(type);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint n = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
        // The extra zeroed byte keeps the text terminated even when the driver reports a log
        // length of 0.
        std::vector<char> log(size_t(n) + 1);
        glGetShaderInfoLog(s, n, nullptr, log.data());
        logError("render: shader " + label + " does not compile: " + log.data());
        glDeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

// Sets id only when both stages compile and the program links; on failure it stays or returns to
// 0. Call destroy before building the same Program again, because id is overwritten without
// deleting what it held.
bool Program::build(const std::string& vertex, const std::string& fragment, const std::string& defines,
                    const std::string& label) {
    // Defines follow the version line, which ends in a line break. The raw strings in this file
    // begin with one, so the last define needs none of its own.
    std::string head = std::string(versionLine()) + defines;
    GLuint vs = compile(GL_VERTEX_SHADER, head + vertex, label + " (vertex)");
    // Compiled even if the vertex stage failed, so that one run logs the errors of both.
    GLuint fs = compile(GL_FRAGMENT_SHADER, head + fragment, label + " (fragment)");
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    id = glCreateProgram();
    glAttachShader(id, vs);
    glAttachShader(id, fs);
    glLinkProgram(id);
    // A shader still attached is only marked for deletion, and Mesa keeps its compiled form
    // (about 0.1 MB a program) for as long as the program lives.
    glDetachShader(id, vs);
    glDetachShader(id, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(id, sizeof log, nullptr, log);
        logError("render: program " + label + " does not link: " + log);
        glDeleteProgram(id);
        // PostPass::ready takes a nonzero id as proof of a working program.
        id = 0;
        return false;
    }
    return true;
}

// Locations belong to one linked program, so the cache goes with it; a rebuilt program may number
// its uniforms differently.
void Program::destroy() {
    if (id) glDeleteProgram(id);
    id = 0;
    locations_.clear();
}

// An answer of -1 is cached too, and glUniform calls ignore that location, so callers can set a
// uniform that a variant lacks. Call it only after build, or the failed look-up stays cached as
// -1.
GLint Program::loc(const char* name) {
    auto it = locations_.find(name);
    if (it != locations_.end()) return it->second;
    GLint l = glGetUniformLocation(id, name);
    locations_.emplace(name, l);
    return l;
}

// THIN and WATER move the world position first, because the shadow, light map and clip positions
// are all worked out from the moved point. A THIN line with a half width of 0.25 pixel gets widen
// 2 and vCover about 0.71; at 0.125 they are 4 and 0.5. The water normal holds the negated slopes
// of the waves, 0.35 * 0.06 = 0.021 and 0.27 * 0.05 = 0.0135, so changing a wave means changing
// its normal. Normals leave here with any length, and the fragment stage normalizes them. The
// light map rows take world position with w set to 1.
const char* kSurfaceVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
uniform mat4 uViewProj;
uniform mat4 uShadowViewProj;
uniform vec4 uTexTransform;  // offset xy, scale zw
uniform float uTime;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUV;
#if defined(SHADOWS)
out vec3 vShadow;
#endif
#if defined(LIGHTMAP)
uniform vec4 uLightMapU;  // world position to the floor's light map
uniform vec4 uLightMapV;
out vec2 vLightUV;
#endif
#if defined(THIN)
uniform vec2 uHalfTarget;  // half the target's size in pixels
out float vCover;
vec2 pixels(vec3 p) {
    vec4 c = uViewProj * vec4(p, 1.0);
    return c.xy / max(c.w, 1e-4) * uHalfTarget;
}
#endif
void main() {
    mat4 model = mat4(iModel0, iModel1, iModel2, iModel3);
    vec4 world = model * vec4(aPos, 1.0);
    // For a model of rotation times scale, M * (n / s^2) is the inverse-transpose normal.
    mat3 m3 = mat3(model);
#if defined(THIN)
    // A painted line on the floor far away is narrower than a pixel and would break into
    // dashes: where it is, it is drawn a pixel wide and fainter, by the square root of the share
    // of that pixel the line covers (blending mixes stored colours, which the screen shows
    // darker than their mean: the plain share makes the line look too faint).
    bool acrossX = dot(m3[0], m3[0]) <= dot(m3[2], m3[2]);
    vec3 across = acrossX ? m3[0] : m3[2], along = acrossX ? m3[2] : m3[0];
    float side = acrossX ? aPos.x : aPos.z;  // -0.5 or 0.5 across the line
    vec3 middle = world.xyz - across * side;
    vec4 clipMiddle = uViewProj * vec4(middle, 1.0);
    vCover = 1.0;
    if (clipMiddle.w > 0.05) {
        vec2 m = pixels(middle);
        vec2 a = pixels(middle + across * 0.5) - m, l = pixels(middle + along * 0.05) - m;
        float dl = length(l);
        // The half width at right angles to the line on screen.
        float halfWidth = dl > 1e-6 ? abs(a.x * l.y - a.y * l.x) / dl : length(a);
        // At most four times as wide: a line seen nearly edge on would otherwise spread far
        // across the floor and show past the edge of the deck it is painted on.
        float widen = clamp(0.5 / max(halfWidth, 1e-3), 1.0, 4.0);
        world.xyz = middle + across * (side * widen);
        vCover = inversesqrt(widen);
    }
#endif
    vec3 s2 = vec3(dot(m3[0], m3[0]), dot(m3[1], m3[1]), dot(m3[2], m3[2]));
    vec3 n = m3 * (aNormal / max(s2, vec3(1e-8)));
#ifdef WATER
    float k1 = world.x * 0.35 + uTime * 1.3, k2 = world.z * 0.27 + uTime * 0.9;
    world.y += sin(k1) * 0.06 + cos(k2) * 0.05;
    n = vec3(-cos(k1) * 0.021, 1.0, sin(k2) * 0.0135);
#endif
    vWorld = world.xyz;
    vNormal = n;
    vUV = aUV * uTexTransform.zw + uTexTransform.xy;
#ifdef WATER
    vUV += vec2(uTime * 0.02, uTime * 0.013);
#endif
#if defined(SHADOWS)
    // The sun's map is an orthographic projection (w is 1): the map's coordinates vary linearly
    // across a triangle, so they are worked out here once rather than for every pixel.
    vShadow = (uShadowViewProj * world).xyz * 0.5 + 0.5;
#endif
#if defined(LIGHTMAP)
    vLightUV = vec2(dot(uLightMapU, vec4(world.xyz, 1.0)), dot(uLightMapV, vec4(world.xyz, 1.0)));
#endif
    gl_Position = uViewProj * world;
}
)";

// Built per combination of light counts, shadow and texture (the defines N_DIR, N_POINT, N_SPOT,
// SHADOWS, SOFT_SHADOWS, TEXTURED, PROBE, THIN, LIGHTMAP): a software renderer runs every instruction for every
// pixel, so fixed loops it can unroll and no branches on uniforms are much cheaper than one
// general shader (lamp counts as uniforms bounding the loops doubled the lit shader's cost, and
// points drawn as spots in one loop added 7-9 % to a night frame). Fog is always applied (every
// scene has it); a density of zero leaves the colour as it was, and each program it would have
// split in two holds about a megabyte of driver memory.
// Lights come ordered directional, point, spot; the shadowed sun is light 0.
const char* kSurfaceFragment = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
#if defined(SHADOWS)
in vec3 vShadow;
#endif
#if defined(THIN)
in float vCover;
#endif
out vec4 fragColor;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform vec4 uEmission;      // rgb already scaled by the intensity
uniform float uGloss;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec4 uFog;           // rgb, density
uniform float uTime;
uniform vec4 uLightPos[8];   // xyz position
uniform vec4 uLightColor[8]; // rgb colour times intensity, w one over the range squared
uniform vec4 uLightDir[8];   // xyz direction the light shines, w cosine of the half angle
uniform sampler2DShadow uShadowMap;
uniform float uShadowTexel;
#if defined(LIGHTMAP)
// The diffuse light of the lamps that stand still, baked over a floor; the lamp lists below
// hold only the others.
in vec2 vLightUV;
uniform sampler2D uLightMap;
uniform float uLightMapScale;
#endif

#if defined(SHADOWS)
float shadowFactor(vec3 n, vec3 l) {
    vec3 p = vShadow;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float bias = max(0.0025 * (1.0 - dot(n, l)), 0.0006);
    // The map filters linearly, so one tap is already a 2x2 comparison; the best quality adds four.
#if defined(SOFT_SHADOWS)
    float sum = 0.0;
    for (int y = -1; y <= 1; y += 2)
        for (int x = -1; x <= 1; x += 2)
            sum += texture(uShadowMap, vec3(p.xy + vec2(x, y) * 0.75 * uShadowTexel, p.z - bias));
    return sum * 0.25;
#else
    return texture(uShadowMap, vec3(p.xy, p.z - bias));
#endif
}
#endif

#if defined(PROBE)
uniform sampler2D uProbe;
uniform float uReflectivity;
// The probe's picture holds six faces in a 3 x 2 grid (+X -X +Y -Y +Z -Z, bottom row first),
// each drawn by a camera looking along its axis, +X on its right as in every camera here.
vec3 probeColor(vec3 r) {
    vec3 a = abs(r);
    vec3 f, up;
    float tile;
    if (a.x >= a.y && a.x >= a.z) {
        f = vec3(sign(r.x), 0.0, 0.0); up = vec3(0.0, 1.0, 0.0); tile = r.x > 0.0 ? 0.0 : 1.0;
    } else if (a.y >= a.z) {
        f = vec3(0.0, sign(r.y), 0.0); up = vec3(0.0, 0.0, -sign(r.y)); tile = r.y > 0.0 ? 2.0 : 3.0;
    } else {
        f = vec3(0.0, 0.0, sign(r.z)); up = vec3(0.0, 1.0, 0.0); tile = r.z > 0.0 ? 4.0 : 5.0;
    }
    vec3 right = cross(up, f);
    vec2 uv = clamp(vec2(dot(r, right), dot(r, up)) / dot(r, f) * 0.5 + 0.5, 0.03, 0.97);
    vec2 cell = vec2(mod(tile, 3.0), floor(tile / 3.0));
    return texture(uProbe, (cell + uv) / vec2(3.0, 2.0)).rgb;
}
#endif

#if !defined(UNLIT) && !defined(EMISSIVE)
vec3 gDiffuse;
vec3 gSpec;
float gNdv;  // n . v, the same for every light of a pixel
void addLight(vec3 n, vec3 v, vec3 l, vec3 color, float atten) {
    float nl = dot(n, l);
    gDiffuse += color * (max(nl, 0.0) * atten);
#if !defined(DIFFUSE)
    // Blinn-Phong with a fixed power of 32 by squaring (pow is dear on a software renderer). For
    // l and v of unit length n . normalize(l + v) is (n . l + n . v) / sqrt(2 + 2 l . v): no half
    // vector to build per light.
    float s1 = max((nl + gNdv) * inversesqrt(max(2.0 + 2.0 * dot(l, v), 1e-6)), 0.0);
    s1 *= s1; s1 *= s1; s1 *= s1; s1 *= s1; s1 *= s1;
    gSpec += color * (s1 * atten * uGloss);
#endif
}
// Smooth falloff to zero at the range: (1 - d^2 / r^2)^2.
float falloff(float d2, float invRange2) {
    float r = clamp(1.0 - d2 * invRange2, 0.0, 1.0);
    return r * r;
}
#endif

void main() {
#if defined(TEXTURED)
    vec4 base = uColor * texture(uTex, vUV);
#else
    vec4 base = uColor;
#endif
#if defined(UNLIT)
    vec3 col = base.rgb;
#elif defined(EMISSIVE)
    vec3 col = base.rgb + uEmission.rgb;
#else
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 v = normalize(uCamPos - vWorld);
    gNdv = dot(n, v);
    gDiffuse = uAmbient;
#if defined(LIGHTMAP)
    gDiffuse += texture(uLightMap, vLightUV).rgb * uLightMapScale;
#endif
    gSpec = vec3(0.0);
#if N_DIR > 0
    for (int i = 0; i < N_DIR; ++i) {
        vec3 l = -uLightDir[i].xyz;
        float atten = 1.0;
#if defined(SHADOWS)
        if (i == 0) atten = shadowFactor(n, l);
#endif
        addLight(n, v, l, uLightColor[i].rgb, atten);
    }
#endif
#if N_POINT > 0
    for (int i = N_DIR; i < N_DIR + N_POINT; ++i) {
        vec3 d = uLightPos[i].xyz - vWorld;
        float d2 = dot(d, d);
        addLight(n, v, d * inversesqrt(max(d2, 1e-8)), uLightColor[i].rgb, falloff(d2, uLightColor[i].w));
    }
#endif
#if N_SPOT > 0
    for (int i = N_DIR + N_POINT; i < N_DIR + N_POINT + N_SPOT; ++i) {
        vec3 d = uLightPos[i].xyz - vWorld;
        float d2 = dot(d, d);
        vec3 l = d * inversesqrt(max(d2, 1e-8));
        float c = dot(-l, uLightDir[i].xyz);
        float atten = falloff(d2, uLightColor[i].w) * smoothstep(uLightDir[i].w, mix(uLightDir[i].w, 1.0, 0.25), c);
        addLight(n, v, l, uLightColor[i].rgb, atten);
    }
#endif
    vec3 col = base.rgb * gDiffuse + gSpec + uEmission.rgb;
#if defined(PROBE)
    // Paint and glass show their surroundings, more at grazing angles (a cheap Fresnel).
    float edge = 1.0 - max(dot(n, v), 0.0);
    col = mix(col, probeColor(reflect(-v, n)), uReflectivity * (0.4 + 0.6 * edge * edge));
#endif
#if defined(WATER)
    float fresnel = pow(1.0 - max(dot(n, v), 0.0), 3.0);
    col = mix(col, vec3(0.55, 0.7, 0.85) * max(uAmbient * 1.8, vec3(0.15)), fresnel * 0.6);
#endif
#endif
    vec3 toEye = uCamPos - vWorld;
    float fd2 = dot(toEye, toEye) * uFog.w * uFog.w;
    // exp(-fd2) as the eighth power of exp(-fd2 / 8)'s cubic series, inverted: within 0.07/255
    // of it at every distance, and cheaper than exp2 on a software renderer.
    float fu = fd2 * 0.125;
    float keep = 1.0 / (1.0 + fu * (1.0 + fu * (0.5 + fu * 0.16666667)));
    keep *= keep; keep *= keep; keep *= keep;
    col = mix(uFog.rgb, col, keep);
#if defined(THIN)
    base.a *= vCover;
#endif
    fragColor = vec4(col, base.a);
}
)";

// Uses the same attribute locations as the surface shader, so the vertex arrays set up by bindMesh
// serve both. For the shadow map, uViewProj must be the matrix the surface shader receives as
// uShadowViewProj, or the depths it compares will not correspond. Waves and line widening are not
// applied here, so depth comes from the undisplaced mesh.
const char* kDepthVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 iModel0;
layout(location = 4) in vec4 iModel1;
layout(location = 5) in vec4 iModel2;
layout(location = 6) in vec4 iModel3;
uniform mat4 uViewProj;
void main() {
    gl_Position = uViewProj * (mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPos, 1.0));
}
)";

// Depth only: the shadow pass has no colour buffer.
const char* kDepthFragment = R"(
void main() {}
)";

// On the near plane: a screen picture copied with depth writes on hides the scene behind it.
const char* kFullscreenVertex = R"(
SCREEN_SPACE out vec2 vUV;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = p;
    gl_Position = vec4(p * 2.0 - 1.0, -1.0, 1.0);
}
)";

// Keeps colour by its largest channel: black up to 0.7, whole from 1.0, and half at 0.85, the
// middle of the smoothstep. Using the largest channel instead of luminance lets a pure blue light
// glow, although its luminance is only 0.0722. All three channels are scaled by the same factor,
// which preserves the hue.
const char* kBrightFragment = R"(
SCREEN_SPACE in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uSrc;
void main() {
    vec3 c = texture(uSrc, vUV).rgb;
    float l = max(c.r, max(c.g, c.b));
    fragColor = vec4(c * smoothstep(0.7, 1.0, l), 1.0);
}
)";

// Blurs along one direction per draw, so it takes two draws with uStep one texel across and then
// one texel down. The offsets fall between texels: with linear filtering, each outer fetch blends
// two neighbours, and five fetches cover nine texels. Nearest filtering would break that. The
// weights add up to one, 0.227 + 2 * 0.316 + 2 * 0.070, so an even area keeps its brightness. Near
// a border the target's edge clamping repeats the last texel.
const char* kBlurFragment = R"(
SCREEN_SPACE in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uSrc;
uniform vec2 uStep;
void main() {
    vec3 c = texture(uSrc, vUV).rgb * 0.2270270;
    c += (texture(uSrc, vUV + uStep * 1.3846154).rgb + texture(uSrc, vUV - uStep * 1.3846154).rgb) * 0.3162162;
    c += (texture(uSrc, vUV + uStep * 3.2307692).rgb + texture(uSrc, vUV - uStep * 3.2307692).rgb) * 0.0702703;
    fragColor = vec4(c, 1.0);
}
)";

// The lowest level's picture stretched to the window: one bilinear tap, alpha left opaque.
const char* kStretchFragment = R"(
SCREEN_SPACE in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uSrc;
void main() {
    fragColor = vec4(texture(uSrc, vUV).rgb, 1.0);
}
)";

// The order matters: bloom is added first, so saturation, contrast and vignette act on it as well.
// Bloom 0, saturation 1, contrast 1 and vignette 0 leave the scene as it was. Contrast pivots on
// 0.5, so 1.2 takes 0.75 to 0.8 and keeps 0.5. The factor 1.41421 makes r equal 1 in the corners
// and about 0.71 at the middle of an edge; darkening starts at 0.35 and reaches its full amount in
// the corners. Bloom, saturation or contrast can push values outside 0 to 1, hence the final
// clamp.
const char* kCompositeFragment = R"(
SCREEN_SPACE in vec2 vUV;
out vec4 fragColor;
uniform sampler2D uScene;
uniform sampler2D uBloom;
uniform float uBloomAmount;
uniform float uSaturation;
uniform float uContrast;
uniform float uVignette;
void main() {
    vec3 c = texture(uScene, vUV).rgb + texture(uBloom, vUV).rgb * uBloomAmount;
    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
    c = mix(vec3(luma), c, uSaturation);
    c = (c - 0.5) * uContrast + 0.5;
    float r = length(vUV - 0.5) * 1.41421;
    c *= 1.0 - uVignette * smoothstep(0.35, 1.0, r);
    fragColor = vec4(clamp(c, 0.0, 1.0), 1.0);
}
)";

}  // namespace eng::gl
