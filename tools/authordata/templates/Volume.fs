// Ray marching of one octree block through the screen grid. The build writes one file per
// accepted option combination of the scheme file from this template, with the render's
// and the options' defines in front (DVR, SURFACE, TRANSFER or SLICE; COLORRGB,
// MAXPROJECTION, EMISSION, IMPROVED_EMISSION_MODEL, GRAD, COLORMAP, ZMAP, CUT_PLANE, ROI).
//
// Coordinates: p is block-local (the block spans -u_map .. u_map), tc its texture
// coordinate, the volume position runs 0..1 from u_bbMin to u_bbMax. Blocks arrive front
// to back; each reads what the blocks before it left in its pixel of the volume target
// and writes the composite, premultiplied by alpha. Where the driver offers coherent
// framebuffer fetch the pixel is read as the output's previous value, which needs no
// barrier between blocks and leaves the target unbound as a texture while it is drawn
// into; otherwise it is fetched from the target's texture (u_texture).
#ifdef GL_EXT_shader_framebuffer_fetch
#extension GL_EXT_shader_framebuffer_fetch : require
#define TARGET_FETCH
#endif
in vec2 v_uv;
#ifdef TARGET_FETCH
inout vec4 fragColor;
#else
out vec4 fragColor;
#endif

layout(binding = 0) uniform sampler3D u_voxels;
layout(binding = 2) uniform sampler2D u_noise;
layout(binding = 3) uniform sampler2D u_texture;
layout(binding = 4) uniform sampler2D u_depth;
layout(binding = 5) uniform sampler2D u_colormap;
layout(binding = 6) uniform sampler3D u_mask;
layout(binding = 7) uniform sampler2D u_maskColors;

uniform mat4 u_IWVP;
uniform mat4 u_cameraTransform;
uniform vec3 u_map;
uniform mat4 u_colorMatrix;
uniform mat4 u_roiITransform;
uniform mat4 u_maskSampleTransform;
uniform int u_maskSampling;
uniform float u_maskBlank;
uniform int u_showMaskedVoxels;
uniform int u_showInvisiblyMaskedVoxels;
uniform int u_showUnmaskedVoxels;
uniform int u_showMaskLayer;
uniform int u_distanceFade;
uniform int u_useHeadClipping;
uniform int u_planeSize;
uniform vec4 u_planeList[10];
uniform float u_scale;
uniform vec3 u_headPosition;
uniform float u_headClippingRadius;
uniform vec2 u_noise_vec2;
uniform vec3 u_bbMin;
uniform vec3 u_bbMax;
uniform vec3 u_bbMinObj;
uniform vec3 u_bbMaxObj;

// Sliders of the render (native values).
uniform float u_intensity;
uniform float u_contrast;
uniform float u_opacity;
uniform float u_performance;
uniform vec2 u_threshold;
uniform vec2 u_select;
uniform vec4 u_channelContrasts;
uniform vec4 u_channelThresholdsLow;
uniform vec4 u_channelThresholdsHigh;
uniform vec4 u_channelWindowsLow;
uniform vec4 u_channelWindowsHigh;
#ifdef SLICE
uniform vec4 u_intensity_rgba;
uniform float u_useZMap;
#else
uniform vec3 u_intensity_rgb;
uniform float u_intensity_alpha;
#endif

const float kSmallestIntensity = 1.5259022e-05;

vec3 TexCoord(vec3 p) { return p / (2.0 * u_map) + 0.5; }
vec3 VolumePosition(vec3 tc) { return mix(u_bbMin, u_bbMax, tc); }
vec3 Palette(float x) { return texture(u_colormap, vec2(0.5, 1.0 - clamp(x, 0.0, 1.0))).rgb; }

// The contrast of the grey transfer, or of each channel.
#ifdef COLORRGB
vec4 Contrast() { return u_contrast * u_channelContrasts; }
#elif defined(SLICE)
vec4 Contrast() { return vec4(u_contrast); }
#else
vec4 Contrast() { return vec4(u_contrast * u_channelContrasts.x); }
#endif

// Whether some contrast differs from 1, so that the transfer raises to a power. The ray
// march takes it as a constant, in one copy of its loop each: a software renderer runs both
// sides of a branch, even of one that all its pixels take alike.
bool RaisesToContrast() { return any(notEqual(Contrast(), vec4(1.0))); }

// Displayed intensity of value v: visible between the thresholds, windowed, raised to the
// contrast (unless power is off) and scaled by the brightness. y is the windowed value.
// Without branches on the value, as a software renderer runs both sides of a branch its
// pixels disagree on.
vec2 Transfer(float v, vec2 threshold, vec2 window, float brightness, float contrast, bool power)
{
    float inside = float(v >= threshold.x && v <= threshold.y);
    float t = clamp((v - window.x) / max(window.y - window.x, 1e-6), 0.0, 1.0) * inside;
    float shown = t;
    if (power && contrast != 1.0)
        shown = pow(t, contrast);
    return vec2(brightness * shown, t);
}

// Cut planes and the region box; the head's sphere is cut out per ray (HeadClippedSamples).
bool Clipped(vec3 p, vec3 tc)
{
#ifdef CUT_PLANE
    for (int i = 0; i < min(u_planeSize, 10); ++i)
    {
        if (dot(u_planeList[i].xyz, p) + u_planeList[i].w < 0.0)
            return true;
    }
#endif
#ifdef ROI
    vec3 q = (u_roiITransform * vec4(VolumePosition(tc), 1.0)).xyz;
    if (any(lessThan(q, vec3(0.0))) || any(greaterThan(q, vec3(1.0))))
        return true;
#endif
    return false;
}

// The samples k of the ray p0 + k * pStep (0 <= k < steps) inside the head's clipping sphere
// (distance times u_scale below the radius) form one run [x, y); none: x == y == steps.
// Solved once per ray around the sample closest to the head, which keeps the precision of
// a distance taken per sample.
ivec2 HeadClippedSamples(vec3 p0, vec3 pStep, int steps)
{
    if (u_useHeadClipping == 0 || !(u_headClippingRadius > 0.0))
        return ivec2(steps);
    if (!(u_scale > 0.0))
        return ivec2(0, steps);
    float a = dot(pStep, pStep);
    vec3 d = p0 - u_headPosition;
    float closest = a > 0.0 ? -dot(d, pStep) / a : 0.0;
    vec3 q = d + pStep * closest;
    float r = u_headClippingRadius / u_scale;
    float inside = r * r - dot(q, q);
    if (!(inside > 0.0))
        return ivec2(steps);
    if (!(a > 0.0))
        return ivec2(0, steps);
    float halfRun = sqrt(inside / a);
    float first = clamp(floor(closest - halfRun) + 1.0, 0.0, float(steps));
    float end = clamp(ceil(closest + halfRun), first, float(steps));
    return first < end ? ivec2(int(first), int(end)) : ivec2(steps);
}

#ifndef COLORRGB
vec4 ClassifyValue(float v, vec3 tc, bool power);
#endif

// Colour (premultiplied by the intensity) and intensity of one sample; power as in Transfer.
vec4 Classify(vec3 tc, bool power)
{
#ifdef COLORRGB
    vec4 v = texture(u_voxels, tc);
#ifdef SLICE
    vec4 brightness = u_intensity * u_intensity_rgba;
#else
    vec4 brightness = u_intensity * vec4(u_intensity_rgb, u_intensity_alpha);
#endif
    vec4 contrast = Contrast();
    vec4 lowT = max(vec4(u_threshold.x), u_channelThresholdsLow);
    vec4 highT = min(vec4(u_threshold.y), u_channelThresholdsHigh);
    lowT = min(lowT, highT);
    vec4 lowW = max(vec4(u_select.x), u_channelWindowsLow);
    vec4 highW = min(vec4(u_select.y), u_channelWindowsHigh);
    lowW = min(lowW, highW);
    vec4 i;
    for (int c = 0; c < 4; ++c)
        i[c] = Transfer(v[c], vec2(lowT[c], highT[c]), vec2(lowW[c], highW[c]), brightness[c],
                        contrast[c], power).x;
    return vec4((u_colorMatrix * i).rgb, max(max(i.x, i.y), max(i.z, i.w)));
#else
    return ClassifyValue(texture(u_voxels, tc).r, tc, power);
#endif
}

#ifndef COLORRGB
// Colour (premultiplied by the intensity) and intensity of one value at tc.
vec4 ClassifyValue(float v, vec3 tc, bool power)
{
    vec2 it = Transfer(v, u_threshold, u_select, u_intensity, Contrast().x, power);
    vec3 chroma = vec3(1.0);
#ifdef COLORMAP
    chroma = Palette(it.y);
#endif
#ifdef TRANSFER
    // The colour table's alpha is the opacity of the value.
    vec4 entry = texture(u_colormap, vec2(0.5, 1.0 - it.y));
    chroma = entry.rgb;
    it.x *= entry.a;
#endif
#ifdef ZMAP
    chroma = Palette(VolumePosition(tc).z);
#endif
#ifdef SLICE
    if (u_useZMap > 0.5)
        chroma = Palette(VolumePosition(tc).z);
#endif
#ifdef GRAD
    vec3 d = 1.0 / vec3(textureSize(u_voxels, 0));
    vec3 g = vec3(texture(u_voxels, tc + vec3(d.x, 0, 0)).r - texture(u_voxels, tc - vec3(d.x, 0, 0)).r,
                  texture(u_voxels, tc + vec3(0, d.y, 0)).r - texture(u_voxels, tc - vec3(0, d.y, 0)).r,
                  texture(u_voxels, tc + vec3(0, 0, d.z)).r - texture(u_voxels, tc - vec3(0, 0, d.z)).r);
    chroma = Palette(length(g) * 2.0);
#endif
    return vec4(chroma * it.x, it.x);
}
#endif

// Masks: hidden, shown or coloured by the display switches. With masked and unmasked
// voxels both hidden only the masks' shapes show, solid in their colours.
bool MaskSample(vec3 tc, inout vec4 s)
{
    float stored = texture(u_mask, (u_maskSampleTransform * vec4(tc, 1.0)).xyz).r;
    uint id = uint(round(stored * 65535.0));
    if (id == 0u)
        return u_showUnmaskedVoxels != 0;
    vec3 colour = texelFetch(u_maskColors, ivec2(int(id & 255u), int(id >> 8u)), 0).rgb;
    if (u_showMaskedVoxels == 0)
    {
        if (u_showUnmaskedVoxels != 0)
            return false;
        s = vec4(colour, 1.0);
        return true;
    }
    if (s.a <= 0.0 && u_showInvisiblyMaskedVoxels != 0 && u_showMaskLayer != 0)
        s = vec4(colour * 0.2, 0.2);
    else if (u_showMaskLayer != 0)
        s.rgb = mix(s.rgb, colour * s.a, 0.5);
    s.a = max(s.a, u_maskBlank);
    return true;
}

// Takes sample s (colour premultiplied by its intensity) at tc into the ray's result;
// true when the ray is done.
bool Accumulate(inout vec4 acc, inout vec4 brightest, vec4 s, vec3 tc, vec3 dir,
                float absorption, float h)
{
    float i = s.a;
#if defined(SLICE)
    acc = max(acc, s);
#elif defined(MAXPROJECTION)
    brightest = max(brightest, s);
#elif defined(SURFACE)
    if (i > kSmallestIntensity)
    {
        vec3 chroma = s.rgb / i;
        vec3 d = 1.0 / vec3(textureSize(u_voxels, 0));
        vec3 g = vec3(texture(u_voxels, tc + vec3(d.x, 0, 0)).r - texture(u_voxels, tc - vec3(d.x, 0, 0)).r,
                      texture(u_voxels, tc + vec3(0, d.y, 0)).r - texture(u_voxels, tc - vec3(0, d.y, 0)).r,
                      texture(u_voxels, tc + vec3(0, 0, d.z)).r - texture(u_voxels, tc - vec3(0, 0, d.z)).r);
        float light = length(g) > 0.0 ? 0.3 + 0.7 * abs(dot(normalize(g), dir)) : 1.0;
        acc += (1.0 - acc.a) * vec4(chroma * min(i, 1.0) * light, 1.0);
        return true;
    }
#else
    // 1 - exp(-i * opacity * h); s.rgb is the colour times i, so the colour's share is one
    // scalar division.
    float a = 1.0 - exp2(i * absorption);
#if defined(EMISSION)
    acc.rgb += (1.0 - acc.a) * s.rgb * u_opacity * h;
#elif defined(IMPROVED_EMISSION_MODEL)
    acc.rgb += s.rgb * ((1.0 - acc.a) * a * min(i, 1.0) / max(i, 1e-30));
#else
    acc.rgb += s.rgb * ((1.0 - acc.a) * a / max(i, 1e-30));
#endif
    acc.a += (1.0 - acc.a) * a;
    return acc.a >= 0.99;
#endif
    return false;
}

// The samples of a ray (the head's run skipped, clipped ones left out), front to back
// until the ray is done; power as in Transfer. Masks and the distance fade are applied
// only with `extras`: called with a constant, each call is a loop of its own, since a
// software renderer would otherwise run their code for every sample even with both off.
void March(inout vec4 acc, inout vec4 brightest, vec3 p0, vec3 pStep, vec3 tc0, vec3 tcStep,
           int steps, ivec2 head, vec3 dir, float absorption, float h, bool power, bool extras)
{
    for (int k = 0; k < steps; ++k)
    {
        if (k == head.x)
            k = head.y;
        if (k >= steps)
            break;
        vec3 p = p0 + pStep * float(k);
        vec3 tc = tc0 + tcStep * float(k);
        if (Clipped(p, tc))
            continue;
        vec4 s = Classify(tc, power);
        if (extras && u_maskSampling != 0 && !MaskSample(tc, s))
            continue;
        if (extras && u_distanceFade != 0)
            s *= clamp(2.0 - distance(p, u_headPosition) * u_scale, 0.0, 1.0);
        if (Accumulate(acc, brightest, s, tc, dir, absorption, h))
            break;
    }
}

void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
#ifdef TARGET_FETCH
    vec4 previous = fragColor;
#else
    vec4 previous = texelFetch(u_texture, pixel, 0);
#endif
#ifdef SLICE
    vec4 nearPoint = u_IWVP * vec4(v_uv, -1.0, 1.0);
    vec4 farPoint = u_IWVP * vec4(v_uv, 1.0, 1.0);
    vec3 origin = nearPoint.xyz / nearPoint.w;
    vec3 toFar = farPoint.xyz / farPoint.w - origin;
    float sceneDistance = length(toFar);
#else
    vec4 farPoint = u_IWVP * vec4(v_uv, 1.0, 1.0);
    vec3 origin = u_cameraTransform[3].xyz;
    vec3 toFar = farPoint.xyz / farPoint.w - origin;
    float sceneDistance = texelFetch(u_depth, pixel, 0).r;
#endif
    vec3 dir = normalize(toFar);
    dir = mix(dir, vec3(1e-7), lessThan(abs(dir), vec3(1e-7)));
    vec3 t0 = (-u_map - origin) / dir;
    vec3 t1 = (u_map - origin) / dir;
    float tStart = max(max(max(min(t0.x, t1.x), min(t0.y, t1.y)), min(t0.z, t1.z)), 0.0);
    float tEnd = min(min(min(max(t0.x, t1.x), max(t0.y, t1.y)), max(t0.z, t1.z)), sceneDistance);
    fragColor = previous;
    if (tEnd <= tStart || previous.a >= 0.99)
        return;
#ifdef SLICE
    {
        // A slice is the data on its slab's middle plane, sampled there once. The slab is far
        // thinner than a voxel: jittered steps through it would miss it in some pixels and
        // land at random depths in others. The head's clipping sphere is left out: a slice's
        // camera sits on the slice, not at the head.
        float tMiddle = 0.5 * sceneDistance;
        if (tMiddle < tStart || tMiddle > tEnd)
            return;
        vec3 p = origin + dir * tMiddle;
        vec3 tc = TexCoord(p);
        if (Clipped(p, tc))
            return;
        vec4 s = Classify(tc, RaisesToContrast());
        if (u_maskSampling != 0 && !MaskSample(tc, s))
            return;
        if (u_distanceFade != 0)
            s *= clamp(2.0 - distance(p, u_headPosition) * u_scale, 0.0, 1.0);
        fragColor = min(max(previous, s), vec4(1.0));
        return;
    }
#endif

    vec3 voxel = 2.0 * u_map / vec3(textureSize(u_voxels, 0));
    float h = max(u_performance, 0.25); // samples per voxel is 1 / h
    float stepLength = min(min(voxel.x, voxel.y), voxel.z) * h;
    ivec2 noiseSize = max(textureSize(u_noise, 0), ivec2(1));
    ivec2 noisePixel = (pixel + ivec2(u_noise_vec2 * vec2(noiseSize))) % noiseSize;
    float jitter = texelFetch(u_noise, noisePixel, 0).r;

    // Samples at tStart + (k + jitter) * stepLength below tEnd, stepped in block and in
    // texture coordinates alike.
    int steps = min(int(ceil((tEnd - tStart) / stepLength - jitter)), 4096);
    vec3 p0 = origin + dir * (tStart + jitter * stepLength);
    vec3 pStep = dir * stepLength;
    vec3 tc0 = TexCoord(p0);
    vec3 tcStep = pStep / (2.0 * u_map);

    vec4 acc = previous;
    // exp(-i * opacity * h) is exp2(i * absorption).
    float absorption = -u_opacity * h * 1.442695041;
    vec4 brightest = vec4(0.0);
    ivec2 head = HeadClippedSamples(p0, pStep, steps);
#ifdef MAXPROJECTION
#if !defined(COLORRGB) && !defined(COLORMAP) && !defined(TRANSFER) && !defined(ZMAP) && \
    !defined(GRAD) && !defined(SLICE) && !defined(SURFACE)
    if (u_maskSampling == 0 && u_distanceFade == 0)
    {
        // Grey: the transfer rises with the value between the thresholds, so the brightest
        // sample is the largest value that passes them, classified once. The largest value
        // not above the upper threshold passes the lower one exactly when some value lies
        // between the two, and is then the largest of those: one test per sample.
        float top = -1.0;
        for (int k = 0; k < steps; ++k)
        {
            if (k == head.x)
                k = head.y;
            if (k >= steps)
                break;
            vec3 tc = tc0 + tcStep * float(k);
            if (Clipped(p0 + pStep * float(k), tc))
                continue;
            float v = texture(u_voxels, tc).r;
            top = max(top, v <= u_threshold.y ? v : -1.0);
        }
        if (top >= max(u_threshold.x, 0.0))
            // tc only colours the z-map and gradient variants, which take the other loop.
            acc = max(acc, ClassifyValue(top, tc0, RaisesToContrast()));
        fragColor = min(acc, vec4(1.0));
        return;
    }
#endif
#endif
    if (u_maskSampling == 0 && u_distanceFade == 0)
    {
        if (RaisesToContrast())
            March(acc, brightest, p0, pStep, tc0, tcStep, steps, head, dir, absorption, h, true,
                  false);
        else
            March(acc, brightest, p0, pStep, tc0, tcStep, steps, head, dir, absorption, h, false,
                  false);
    }
    else
    {
        March(acc, brightest, p0, pStep, tc0, tcStep, steps, head, dir, absorption, h,
              RaisesToContrast(), true);
    }
#ifdef MAXPROJECTION
    acc = max(acc, brightest);
#endif
    fragColor = min(acc, vec4(1.0));
}
