// The report dialog's PDF viewer: one page at a time on a canvas drawn by pdf.js, with a
// layer of its links on top. pdf.js parses in a worker loaded from the app's own origin.
// A new preview mounts a new viewer (the dialog keys it), which starts on page 1 at 100%.

import * as pdfjs from "pdfjs-dist";
import type { PDFDocumentProxy, RenderTask } from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import { useEffect, useMemo, useRef, useState } from "react";
import { isWebAddress } from "../lib/report-period";
import { base64Bytes, linkBoxes, ZOOMS, type LinkBox } from "./viewer-math";

pdfjs.GlobalWorkerOptions.workerSrc = workerUrl;

/** Width of a page at 100%, in CSS pixels. */
const PAGE_CSS_WIDTH = 580;

interface Props {
  pdf: string;
  /** Inside the desktop shell web links go to the system browser. */
  desktop: boolean;
  openWebAddress(url: string): Promise<void>;
  onRendered(): void;
}

type PageState = "idle" | "rendering" | "done" | "failed";

export function PdfViewer({ pdf, desktop, openWebAddress, onRendered }: Props) {
  const bytes = useMemo(() => base64Bytes(pdf), [pdf]);
  const [doc, setDoc] = useState<PDFDocumentProxy | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [pageNumber, setPageNumber] = useState(1);
  const [zoom, setZoom] = useState(1);
  const [pageState, setPageState] = useState<PageState>("idle");
  const [links, setLinks] = useState<LinkBox[]>([]);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [linkFailed, setLinkFailed] = useState(false);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const renderedRef = useRef(onRendered);
  renderedRef.current = onRendered;

  useEffect(() => {
    if (!bytes) {
      setLoadFailed(true);
      return;
    }
    // The worker takes over the buffer it is given; keep ours for a later reload.
    const task = pdfjs.getDocument({ data: bytes.slice(), isEvalSupported: false });
    let live = true;
    task.promise.then(
      (loaded) => live && setDoc(loaded),
      () => live && setLoadFailed(true),
    );
    return () => {
      live = false;
      void task.destroy();
    };
  }, [bytes]);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!doc || !canvas) return;
    let live = true;
    let renderTask: RenderTask | null = null;
    setPageState("rendering");
    (async () => {
      const page = await doc.getPage(pageNumber);
      if (!live) return;
      const natural = page.getViewport({ scale: 1 });
      const viewport = page.getViewport({ scale: (PAGE_CSS_WIDTH * zoom) / natural.width });
      // Sharp on dense screens, but never more than twice the CSS resolution.
      const density = Math.min(Math.max(window.devicePixelRatio || 1, 1), 2);
      canvas.width = Math.floor(viewport.width * density);
      canvas.height = Math.floor(viewport.height * density);
      setSize({ width: viewport.width, height: viewport.height });
      renderTask = page.render({
        canvas,
        viewport,
        transform: density === 1 ? undefined : [density, 0, 0, density, 0, 0],
      });
      await renderTask.promise;
      if (!live) return;
      const annotations = await page.getAnnotations({ intent: "display" });
      if (!live) return;
      setLinks(linkBoxes(annotations, viewport));
      setPageState("done");
      renderedRef.current();
    })().catch(() => {
      if (live) setPageState("failed");
    });
    return () => {
      live = false;
      renderTask?.cancel();
    };
  }, [doc, pageNumber, zoom]);

  useEffect(() => () => void doc?.destroy(), [doc]);

  const pageCount = doc?.numPages ?? null;

  const followLink = (event: React.MouseEvent<HTMLAnchorElement>, url: string) => {
    if (!desktop || !isWebAddress(url)) return;
    event.preventDefault();
    setLinkFailed(false);
    openWebAddress(url).catch(() => setLinkFailed(true));
  };

  let status = "";
  if (loadFailed) status = "Could not load PDF. Close and retry the preview.";
  else if (!doc) status = "Loading PDF…";
  else if (pageState === "failed") status = "Could not render this page.";
  else if (pageState === "rendering") status = "Rendering page…";

  return (
    <div className="pdf-viewer">
      {linkFailed && (
        <p className="field-error" role="alert">
          Could not open payment link in your browser.
        </p>
      )}
      <div className="pdf-toolbar">
        <button
          type="button"
          className="btn btn-outline btn-sm"
          disabled={pageNumber <= 1}
          onClick={() => setPageNumber((n) => n - 1)}
        >
          Previous
        </button>
        <span className="pdf-page-line tabular">
          Page {pageNumber} of {pageCount ?? "…"}
        </span>
        <button
          type="button"
          className="btn btn-outline btn-sm"
          disabled={pageCount === null || pageNumber >= pageCount}
          onClick={() => setPageNumber((n) => n + 1)}
        >
          Next
        </button>
        <label className="pdf-zoom">
          <span>Zoom</span>
          <select className="select select-sm" value={zoom} onChange={(e) => setZoom(Number(e.target.value))}>
            {ZOOMS.map((z) => (
              <option key={z} value={z}>
                {Math.round(z * 100)}%
              </option>
            ))}
          </select>
        </label>
      </div>
      {/* The page scrolls inside the stage: it takes the focus so the keyboard can scroll it. */}
      <div className="pdf-stage" tabIndex={0} role="region" aria-label="PDF preview" aria-busy={status !== "" && !loadFailed && pageState !== "failed"}>
        {status && (
          <p className="pdf-status" role="status">
            {status}
          </p>
        )}
        <div
          className="pdf-page"
          hidden={loadFailed || !doc || pageState === "failed"}
          style={size ? { width: size.width, height: size.height } : undefined}
        >
          <canvas ref={canvasRef} aria-label={`Page ${pageNumber} of the report`} />
          {pageState === "done" &&
            links.map((link, i) => (
              <a
                key={i}
                className="pdf-link"
                href={link.url}
                target="_blank"
                rel="noopener noreferrer"
                title={link.url}
                style={{ left: link.left, top: link.top, width: link.width, height: link.height }}
                onClick={(e) => followLink(e, link.url)}
              >
                <span className="sr-only">{link.url}</span>
              </a>
            ))}
        </div>
      </div>
    </div>
  );
}
