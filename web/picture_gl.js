// The picture with WebGL2: the refresh as the host composed it (320x200
// colours, the palette the beam found on each row already applied) goes to
// the graphics processor as a texture, and a fragment shader does the
// window's sharp scaling (src/host/picture/picture_scaling.cpp) for each
// device pixel of the canvas: the same taps and weights in 256ths, the
// same truncating blends, in integers, so that every pixel comes out as the
// processor's scaling makes it. The border around the picture too.
//
// The monitor's look (crt, src/host/monitor/monitor_look.h) has a shader
// of its own: the same integer arithmetic as MonitorByte, from the plan
// the host made for the canvas (per raster row the composed rows A and B
// and their coefficients, per column the across taps and the grille's
// factors) and the refresh's 202 composed rows, so that each device pixel
// comes out as the host's drawing makes it.
//
// Where the graphics are drawn by a processor in software (SwiftShader,
// llvmpipe), the host's own scaling costs less, and ScapeGl.create answers
// null unless told to use WebGL anyway.
'use strict';
const ScapeGl = (() => {
  const Vertex = `#version 300 es
    void main() {
      // One triangle that covers the canvas.
      vec2 corner = vec2(float((gl_VertexID & 1) << 2), float((gl_VertexID & 2) << 1)) - 1.0;
      gl_Position = vec4(corner, 0.0, 1.0);
    }`;

  const Fragment = `#version 300 es
    precision highp float;
    precision highp int;
    uniform highp sampler2D picture; // 320x200, the canvas's colours
    uniform highp sampler2D border;  // 202x1: above, beside each row, below
    uniform ivec4 rect;              // the picture's rectangle: x, y, width, height
    uniform ivec4 raster;            // where the border lies around it; black beyond
    uniform ivec2 factor;            // the whole enlargement
    uniform int canvasHeight;
    out vec4 shown;

    struct Tap { int first; int second; int weight; };

    // AxisTaps: output pixel i of an axis samples the source enlarged
    // factor times at (i + 1/2) * size / output - 1/2, in exact integers.
    Tap tapAt(int i, int source, int factor, int outputs) {
      int size = source * factor, twice = 2 * outputs;
      int n = max(0, (2 * i + 1) * size - outputs);
      int left = min(n / twice, size - 1);
      int right = min(left + 1, size - 1);
      int weight = ((n - left * twice) * 256 + outputs) / twice;
      int first = left / factor, second = right / factor;
      if (weight >= 256) first = second;
      if (first == second || weight <= 0) { second = first; weight = 0; }
      return Tap(first, second, weight);
    }

    ivec3 texel(sampler2D s, int x, int y) {
      return ivec3(round(texelFetch(s, ivec2(x, y), 0).rgb * 255.0));
    }

    // a and b mixed, b weighted weight / 256, each channel truncated.
    ivec3 mixed(ivec3 a, ivec3 b, int weight) { return (a * (256 - weight) + b * weight) >> 8; }

    ivec3 across(Tap x, int row) {
      ivec3 a = texel(picture, x.first, row);
      return x.weight == 0 ? a : mixed(a, texel(picture, x.second, row), x.weight);
    }

    void main() {
      int x = int(gl_FragCoord.x), y = canvasHeight - 1 - int(gl_FragCoord.y);
      int inX = x - rect.x, inY = y - rect.y;
      ivec3 c;
      if (x < raster.x || x >= raster.x + raster.z || y < raster.y || y >= raster.y + raster.w) {
        c = ivec3(0);
      } else if (inY < 0) {
        c = texel(border, 0, 0);
      } else if (inY >= rect.w) {
        c = texel(border, 201, 0);
      } else if (inX < 0 || inX >= rect.z) {
        // SourceRowAt: the row whose block holds this row's centre.
        c = texel(border, 1 + clamp((2 * inY + 1) * 200 / (2 * rect.w), 0, 199), 0);
      } else {
        Tap tx = tapAt(inX, 320, factor.x, rect.z), ty = tapAt(inY, 200, factor.y, rect.w);
        ivec3 top = across(tx, ty.first);
        c = ty.weight == 0 ? top : mixed(top, across(tx, ty.second), ty.weight);
      }
      shown = vec4(vec3(c) / 255.0, 1.0);
    }`;

  // MonitorByte for each colour of a device pixel of the raster: rows a and
  // b of the composed rows scaled across by the column's taps (the sharp
  // scaling's truncating blend), each level and its square through the
  // grille's factor (g, in 64ths of a level), then weighted by the row's
  // coefficients, each product rounded as the processor's vectors round
  // theirs: (x y + 2^14) >> 15, x and y below 32768. Every value is an
  // exact unsigned integer, each product below 2^30.
  const MonitorFragment = `#version 300 es
    precision highp float;
    precision highp int;
    uniform highp usampler2D composed; // 328x202: the composed rows, R, G, B
    uniform highp isampler2D rows;     // raster height x 2: A, B, K1a, K2a; K1b, K2b
    uniform highp usampler2D columns;  // raster width x 2: First, Second, Weight; the grille's B, G, R
    uniform ivec4 raster;              // x, y, width, height; black beyond
    uniform int offset;                // where composed word 0 is in a texture row
    uniform int canvasHeight;
    out vec4 shown;

    uvec3 across(int row, uvec3 tap) {
      uvec3 a = texelFetch(composed, ivec2(offset + int(tap.x), row), 0).rgb;
      uvec3 b = texelFetch(composed, ivec2(offset + int(tap.y), row), 0).rgb;
      return (a * (256u - tap.z) + b * tap.z) >> 8u;
    }

    uvec3 rounded(uvec3 x, uvec3 y) { return (x * y + 16384u) >> 15u; }

    // A coefficient in 32768ths: 128 K, the whole (256) held as 32767.
    uvec3 coefficient(int k) { return uvec3(min(uint(k) << 7u, 32767u)); }

    uvec3 weighted(uvec3 v, uvec3 grille, int k1, int k2) {
      uvec3 level = rounded(v << 7u, grille << 4u);
      uvec3 square = rounded(((v * v) >> 8u) << 7u, grille << 4u);
      return rounded(level, coefficient(k1)) + rounded(square, coefficient(k2));
    }

    void main() {
      int x = int(gl_FragCoord.x) - raster.x;
      int y = canvasHeight - 1 - int(gl_FragCoord.y) - raster.y;
      uvec3 c = uvec3(0u);
      if (x >= 0 && x < raster.z && y >= 0 && y < raster.w) {
        ivec4 first = texelFetch(rows, ivec2(y, 0), 0);
        if (first.x >= 0) {
          ivec4 second = texelFetch(rows, ivec2(y, 1), 0);
          uvec3 tap = texelFetch(columns, ivec2(x, 0), 0).xyz;
          uvec3 grille = texelFetch(columns, ivec2(x, 1), 0).zyx;
          uvec3 s = weighted(across(first.x, tap), grille, first.z, first.w);
          if (first.y >= 0) s += weighted(across(first.y, tap), grille, second.x, second.y);
          c = min(uvec3(255u), s >> 6u);
        }
      }
      shown = vec4(vec3(c) / 255.0, 1.0);
    }`;

  const software = /SwiftShader|llvmpipe|softpipe|Software/i;

  function compile(gl, type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(shader));
    return shader;
  }

  function texture(gl, width, height) {
    const t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, width, height);
    for (const p of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, p, gl.NEAREST);
    return t;
  }

  // A texture of integers, read texel by texel.
  function integerTexture(gl) {
    const t = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, t);
    for (const p of [gl.TEXTURE_MIN_FILTER, gl.TEXTURE_MAG_FILTER]) gl.texParameteri(gl.TEXTURE_2D, p, gl.NEAREST);
    return t;
  }

  // The presenter for canvas, or null where WebGL2 is missing (or drawn in
  // software, unless forced). Its draw takes the refresh (the host's
  // picture words and border words, 0x00RRGGBB) and the layout.
  // The renderer's name is asked of a canvas of its own: a canvas that
  // has had a WebGL context can never have a 2D one.
  function rendererName() {
    const gl = document.createElement('canvas').getContext('webgl2');
    if (!gl) return null;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return name;
  }

  function create(canvas, forced) {
    const renderer = rendererName();
    if (renderer === null || (!forced && software.test(renderer))) return null;
    const gl = canvas.getContext('webgl2', {
      alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
      powerPreference: 'low-power',
    });
    if (!gl) return null;
    let program, uniforms, pictureTexture, borderTexture;
    let monitor, monitorUniforms, composedTexture, rowsTexture, columnsTexture, planned;
    const borderBytes = new Uint8Array(202 * 4);

    function link(fragment, names) {
      const linked = gl.createProgram();
      gl.attachShader(linked, compile(gl, gl.VERTEX_SHADER, Vertex));
      gl.attachShader(linked, compile(gl, gl.FRAGMENT_SHADER, fragment));
      gl.linkProgram(linked);
      if (!gl.getProgramParameter(linked, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(linked));
      return [linked, Object.fromEntries(names.map((name) => [name, gl.getUniformLocation(linked, name)]))];
    }

    function setUp() {
      [program, uniforms] = link(Fragment, ['picture', 'border', 'rect', 'raster', 'factor', 'canvasHeight']);
      gl.useProgram(program);
      gl.activeTexture(gl.TEXTURE0);
      pictureTexture = texture(gl, 320, 200);
      gl.activeTexture(gl.TEXTURE1);
      borderTexture = texture(gl, 202, 1);
      gl.uniform1i(uniforms.picture, 0);
      gl.uniform1i(uniforms.border, 1);
      [monitor, monitorUniforms] = link(MonitorFragment,
        ['composed', 'rows', 'columns', 'raster', 'offset', 'canvasHeight']);
      gl.useProgram(monitor);
      gl.activeTexture(gl.TEXTURE2);
      composedTexture = integerTexture(gl);
      gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8UI, 328, 202);
      gl.activeTexture(gl.TEXTURE3);
      rowsTexture = integerTexture(gl);
      gl.activeTexture(gl.TEXTURE4);
      columnsTexture = integerTexture(gl);
      gl.uniform1i(monitorUniforms.composed, 2);
      gl.uniform1i(monitorUniforms.rows, 3);
      gl.uniform1i(monitorUniforms.columns, 4);
      planned = null;
      gl.bindVertexArray(gl.createVertexArray());
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    }
    setUp();
    canvas.addEventListener('webglcontextlost', (e) => e.preventDefault());
    canvas.addEventListener('webglcontextrestored', setUp);

    // picture: 64000 words in the canvas's bytes; border: top, bottom, then
    // the 200 rows (BorderColours); layout: x, y, width, height, factors.
    function draw(picture, border, layout) {
      if (gl.isContextLost()) return;
      const [top, bottom] = border;
      const put = (i, w) => borderBytes.set([(w >> 16) & 255, (w >> 8) & 255, w & 255, 255], 4 * i);
      put(0, top);
      for (let i = 0; i < 200; ++i) put(1 + i, border[2 + i]);
      put(201, bottom);
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, pictureTexture);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 320, 200, gl.RGBA, gl.UNSIGNED_BYTE, picture);
      gl.activeTexture(gl.TEXTURE1);
      gl.bindTexture(gl.TEXTURE_2D, borderTexture);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 202, 1, gl.RGBA, gl.UNSIGNED_BYTE, borderBytes);
      gl.useProgram(program);
      gl.uniform4i(uniforms.rect, layout[0], layout[1], layout[2], layout[3]);
      gl.uniform4i(uniforms.raster, layout[6], layout[7], layout[8], layout[9]);
      gl.uniform2i(uniforms.factor, layout[4], layout[5]);
      gl.uniform1i(uniforms.canvasHeight, canvas.height);
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    }

    // The monitor's look. composed: 328x202 words in the canvas's bytes;
    // plan: the raster (x, y, width, height), the composed row's offset,
    // rows (Int16Array, height x 2 texels of 4), columns (Uint16Array,
    // width x 2 texels of 4) and key, which names the plan: its textures
    // are sent again only when it changes.
    function drawMonitor(composed, plan) {
      if (gl.isContextLost()) return;
      gl.useProgram(monitor);
      if (planned !== plan.key) {
        planned = plan.key;
        gl.activeTexture(gl.TEXTURE3);
        gl.bindTexture(gl.TEXTURE_2D, rowsTexture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA16I, Math.max(plan.height, 1), 2, 0, gl.RGBA_INTEGER, gl.SHORT,
          plan.height > 0 ? plan.rows() : new Int16Array(8));
        gl.activeTexture(gl.TEXTURE4);
        gl.bindTexture(gl.TEXTURE_2D, columnsTexture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA16UI, Math.max(plan.width, 1), 2, 0, gl.RGBA_INTEGER,
          gl.UNSIGNED_SHORT, plan.width > 0 ? plan.columns() : new Uint16Array(8));
        gl.uniform4i(monitorUniforms.raster, plan.x, plan.y, plan.width, plan.height);
        gl.uniform1i(monitorUniforms.offset, plan.offset);
      }
      gl.activeTexture(gl.TEXTURE2);
      gl.bindTexture(gl.TEXTURE_2D, composedTexture);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 328, 202, gl.RGBA_INTEGER, gl.UNSIGNED_BYTE, composed);
      gl.uniform1i(monitorUniforms.canvasHeight, canvas.height);
      gl.viewport(0, 0, canvas.width, canvas.height);
      gl.drawArrays(gl.TRIANGLES, 0, 3);
    }

    return { draw, drawMonitor, renderer, largest: gl.getParameter(gl.MAX_TEXTURE_SIZE) };
  }

  return { create };
})();
