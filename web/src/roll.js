// Draws the roll on its canvas from the cells the core computes: a byte of cell bits
// (1 plain, 2 commented, 4 left out) per key row and pixel column.
export const kLabelWidth = 34;
export const kAxisHeight = 18;
// Where the record's five-digit time field wraps (999.99 s is its last value).
const kWrapMs = 1000000;

function colours(canvas) {
  const style = getComputedStyle(canvas);
  const read = (name) => style.getPropertyValue(name).trim();
  return {
    bg: read('--bg'), fg: read('--fg'), grid: read('--grid'), wrap: read('--wrap'),
    cursor: read('--cursor'), plain: read('--plain'), commented: read('--commented'),
    leftOut: read('--left-out'), muted: read('--muted'),
  };
}

function rgb(colour) {
  const probe = document.createElement('canvas').getContext('2d');
  probe.fillStyle = colour;
  const hex = probe.fillStyle;  // #rrggbb
  return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
}

export class RollCanvas {
  constructor(canvas) {
    this.canvas = canvas;
    this.image = null;
  }

  // The plot's size in device pixels, as the core's view needs it.
  plotSize() {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
    this.canvas.width = width;
    this.canvas.height = height;
    this.ratio = ratio;
    return {
      columns: Math.max(1, width - Math.round(kLabelWidth * ratio)),
      height: Math.max(1, height - Math.round(kAxisHeight * ratio)),
    };
  }

  // Keys `lowKey` to `highKey` (top row the highest) from `cells`; `view` from the core.
  draw(cells, lowKey, highKey, columns, view) {
    const c = colours(this.canvas);
    const ctx = this.canvas.getContext('2d');
    const left = Math.round(kLabelWidth * this.ratio);
    const top = Math.round(kAxisHeight * this.ratio);
    const height = this.canvas.height - top;
    const rows = highKey - lowKey + 1;
    ctx.fillStyle = c.bg;
    ctx.fillRect(0, 0, this.canvas.width, this.canvas.height);
    const image = ctx.createImageData(columns, height);
    const bg = rgb(c.bg), plain = rgb(c.plain), commented = rgb(c.commented);
    const leftOut = rgb(c.leftOut), grid = rgb(c.grid);
    const data = image.data;
    for (let y = 0; y < height; y++) {
      const row = Math.min(rows - 1, Math.floor((y * rows) / height));
      const key = highKey - row;
      const base = grid && key % 12 === 0 ? grid : bg;
      const from = row * columns;
      for (let x = 0; x < columns; x++) {
        const cell = cells[from + x];
        const colour = cell & 1 ? plain : cell & 2 ? commented : cell & 4 ? leftOut : base;
        const at = (y * columns + x) * 4;
        data[at] = colour[0]; data[at + 1] = colour[1]; data[at + 2] = colour[2];
        data[at + 3] = 255;
      }
    }
    ctx.putImageData(image, left, top);
    ctx.font = `${Math.round(10 * this.ratio)}px system-ui, sans-serif`;
    ctx.fillStyle = c.fg;
    ctx.textBaseline = 'bottom';
    ctx.textAlign = 'right';
    for (let key = lowKey; key <= highKey; key++) {
      if (key % 12 !== 0) continue;
      const y = top + ((highKey - key + 1) * height) / rows;
      ctx.fillText(`C${key / 12 - 1}`, left - 3, y);
    }
    // The time axis, and a line where the time field wraps.
    ctx.textAlign = 'left';
    ctx.fillStyle = c.muted;
    for (const [x, text] of view.axis || []) {
      ctx.fillRect(left + x, top - 4 * this.ratio, 1, 4 * this.ratio);
      ctx.fillText(text, left + x + 2, top - 2);
    }
    ctx.fillStyle = c.wrap;
    const lastMs = view.firstMs + columns * view.msPerPixel;
    for (let ms = Math.ceil(view.firstMs / kWrapMs) * kWrapMs; ms <= lastMs; ms += kWrapMs) {
      if (ms <= 0) continue;
      ctx.fillRect(left + (ms - view.firstMs) / view.msPerPixel, top, Math.max(1, this.ratio), height);
    }
    this.image = ctx.getImageData(0, 0, this.canvas.width, this.canvas.height);
    this.cursorColour = c.cursor;
    this.view = view;
  }

  // The play cursor at `ms` over the drawn roll; null takes it away.
  cursor(ms) {
    if (!this.image) return;
    const ctx = this.canvas.getContext('2d');
    ctx.putImageData(this.image, 0, 0);
    if (ms === null) return;
    const x = Math.round(kLabelWidth * this.ratio) + (ms - this.view.firstMs) / this.view.msPerPixel;
    ctx.fillStyle = this.cursorColour;
    ctx.fillRect(Math.round(x), 0, Math.max(2, Math.round(2 * this.ratio)), this.canvas.height);
  }

  // The key row and the plot's device-pixel column under a CSS point, or null.
  at(cssX, cssY, lowKey, highKey) {
    const x = cssX * this.ratio - Math.round(kLabelWidth * this.ratio);
    const y = cssY * this.ratio - Math.round(kAxisHeight * this.ratio);
    const height = this.canvas.height - Math.round(kAxisHeight * this.ratio);
    if (x < 0 || y < 0 || y >= height) return null;
    const rows = highKey - lowKey + 1;
    return { key: highKey - Math.min(rows - 1, Math.floor((y * rows) / height)), column: x };
  }
}
