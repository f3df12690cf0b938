import { describe, expect, it } from "vitest";
import { base64Bytes, linkBoxes } from "./viewer-math";

// A viewport as pdf.js makes it for an A4 page at scale 1: PDF space runs upwards from the
// bottom left, CSS space downwards from the top left.
const viewport = {
  convertToViewportRectangle: ([x1, y1, x2, y2]: number[]) => [x1, 842 - y1, x2, 842 - y2],
};

describe("the viewer's link layer", () => {
  it("places a web link's box in CSS pixels, whichever corner comes first", () => {
    const boxes = linkBoxes(
      [
        { subtype: "Link", url: "https://pay.example.com/x", rect: [72, 700, 272, 716] },
        { subtype: "Link", url: "HTTP://EXAMPLE.COM", rect: [300, 716, 200, 700] },
      ],
      viewport,
    );
    expect(boxes).toEqual([
      { url: "https://pay.example.com/x", left: 72, top: 126, width: 200, height: 16 },
      { url: "HTTP://EXAMPLE.COM", left: 200, top: 126, width: 100, height: 16 },
    ]);
  });

  it.each([
    ["javascript:alert(1)"],
    ["JavaScript:alert(1)"],
    ["file:///etc/passwd"],
    ["/?window=timer"],
    [""],
  ])("gives no link to %j", (url) => {
    expect(linkBoxes([{ subtype: "Link", url, rect: [0, 0, 10, 10] }], viewport)).toEqual([]);
  });

  it("keeps mail links and skips what is no link with an address", () => {
    const boxes = linkBoxes(
      [
        { subtype: "Link", url: "mailto:billing@example.com", rect: [0, 0, 10, 10] },
        { subtype: "Link", dest: "page2", rect: [0, 0, 10, 10] },
        { subtype: "Text", url: "https://example.com", rect: [0, 0, 10, 10] },
        { subtype: "Link", url: "https://example.com" },
        null,
      ],
      viewport,
    );
    expect(boxes.map((b) => b.url)).toEqual(["mailto:billing@example.com"]);
  });
});

describe("decoding the PDF text", () => {
  it("turns base64 into the document's bytes", () => {
    expect([...base64Bytes("JVBERi0xLjQK")!]).toEqual([...new TextEncoder().encode("%PDF-1.4\n")]);
  });

  it("answers null for text that is no base64", () => {
    expect(base64Bytes("not base64 at all!")).toBeNull();
  });
});
