// The viewer's arithmetic, apart from pdf.js so that it is checked without a canvas.

export const ZOOMS = [0.75, 1, 1.25, 1.5] as const;

/** The PDF's bytes from its base64 text; null when the text is not base64. */
export function base64Bytes(text: string): Uint8Array | null {
  let binary: string;
  try {
    binary = atob(text);
  } catch {
    return null;
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export interface LinkBox {
  url: string;
  left: number;
  top: number;
  width: number;
  height: number;
}

interface Viewport {
  convertToViewportRectangle(rect: number[]): number[];
}

interface Annotation {
  subtype?: string;
  url?: string;
  rect?: number[];
}

/** Addresses a link of the page may lead to; anything else (javascript:, file:, a page of
 *  this app) would act inside the app, so it gets no link at all. */
export function isFollowableAddress(url: string): boolean {
  return /^(https?:\/\/|mailto:)/i.test(url);
}

/** The page's web and mail links as boxes in CSS pixels over the drawn page. */
export function linkBoxes(annotations: readonly unknown[], viewport: Viewport): LinkBox[] {
  const boxes: LinkBox[] = [];
  for (const item of annotations as Annotation[]) {
    if (item?.subtype !== "Link" || typeof item.url !== "string" || !Array.isArray(item.rect)) continue;
    if (!isFollowableAddress(item.url)) continue;
    // PDF space runs upwards; the viewport flips it, so either corner may come first.
    const [x1, y1, x2, y2] = viewport.convertToViewportRectangle(item.rect);
    boxes.push({
      url: item.url,
      left: Math.min(x1, x2),
      top: Math.min(y1, y2),
      width: Math.abs(x2 - x1),
      height: Math.abs(y2 - y1),
    });
  }
  return boxes;
}
