// The "Customize report" dialog: branding and payment details beside the PDF they produce.
// Saving is allowed only for the PDF on screen, so a changed form must be applied with
// "Update preview" first; this keeps what is saved identical to what the user looked at.

import * as Dialog from "@radix-ui/react-dialog";
import { FileDown, ImagePlus, RefreshCw } from "lucide-react";
import { useState } from "react";
import type { ReportLogo, ReportOptions } from "../api/types";
import { useReportActions } from "../data/actions";
import { errorText } from "../lib/format";
import { dialogControls, initialOptions, optionsChanged, type Busy } from "../lib/report-period";
import { PdfViewer } from "./PdfViewer";
import "./report-dialog.css";

export interface ReportDialogProps {
  /** The first preview, as base64 text. */
  pdf: string;
  /** The chosen project's name, or "Time report" for all projects. */
  initialTitle: string;
  projectId: string;
  startAt: string;
  endAt: string;
  onClose(): void;
  onSaved(): void;
}

type TextField = Exclude<keyof ReportOptions, "logoBase64">;

export default function ReportDialog({ pdf: firstPdf, initialTitle, projectId, startAt, endAt, onClose, onSaved }: ReportDialogProps) {
  const actions = useReportActions();
  const [edited, setEdited] = useState<ReportOptions>(() => initialOptions(initialTitle));
  const [applied, setApplied] = useState<ReportOptions>(() => initialOptions(initialTitle));
  const [logo, setLogo] = useState<ReportLogo | null>(null);
  const [pdf, setPdf] = useState(firstPdf);
  const [generation, setGeneration] = useState(0);
  const [rendered, setRendered] = useState(false);
  const [busy, setBusy] = useState<Busy>(null);
  const [error, setError] = useState("");

  const changed = optionsChanged(edited, applied);
  const controls = dialogControls(changed, rendered, busy);

  const run = async (kind: Exclude<Busy, null>, action: () => Promise<void>, fallback: string) => {
    setBusy(kind);
    setError("");
    try {
      await action();
    } catch (e) {
      setError(errorText(e, fallback));
    } finally {
      setBusy(null);
    }
  };

  const chooseLogo = () =>
    run(
      "logo",
      async () => {
        const chosen = await actions.chooseLogo.mutateAsync();
        if (!chosen) return;
        setLogo(chosen);
        setEdited((o) => ({ ...o, logoBase64: chosen.base64 }));
      },
      "Could not load logo.",
    );

  const removeLogo = () => {
    setLogo(null);
    setEdited((o) => ({ ...o, logoBase64: "" }));
  };

  const updatePreview = () => {
    const options = edited;
    return run(
      "preview",
      async () => {
        const next = await actions.customize.mutateAsync({ period: { projectId, startAt, endAt }, options });
        setRendered(false);
        setPdf(next);
        setApplied(options);
        setGeneration((g) => g + 1);
      },
      "Could not generate preview.",
    );
  };

  const save = () =>
    run(
      "save",
      async () => {
        const path = await actions.save.mutateAsync(pdf);
        if (path !== "") onSaved();
      },
      "Could not save PDF.",
    );

  const field = (name: TextField) => ({
    value: edited[name],
    onChange: (e: { target: { value: string } }) => setEdited((o) => ({ ...o, [name]: e.target.value })),
  });

  return (
    <Dialog.Root open onOpenChange={(open) => !open && controls.close && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="dialog-overlay" />
        <Dialog.Content
          className="dialog report-dialog"
          onEscapeKeyDown={(e) => busy && e.preventDefault()}
          onInteractOutside={(e) => busy && e.preventDefault()}
        >
          <Dialog.Title className="dialog-title">Customize report</Dialog.Title>
          <Dialog.Description className="dialog-text">
            Add your details and branding, review the PDF, then save.
          </Dialog.Description>

          <div className="report-dialog-body">
            <fieldset className="report-form" aria-label="Report branding" disabled={controls.fieldsDisabled}>
              <label className="field">
                <span className="field-label">Report title</span>
                <input className="input" type="text" maxLength={120} placeholder={initialTitle} {...field("title")} />
              </label>
              <label className="field">
                <span className="field-label">Company / brand</span>
                <input className="input" type="text" maxLength={100} placeholder="Optional" {...field("brandName")} />
              </label>
              <label className="field">
                <span className="field-label">Prepared by</span>
                <input className="input" type="text" maxLength={100} placeholder="Your name (optional)" {...field("preparedBy")} />
              </label>

              <div className="report-logo">
                <span className="field-label">Logo · top left</span>
                {logo && (
                  <div className="report-logo-chosen">
                    <span className="report-logo-thumb">
                      <img src={`data:${logo.mimeType};base64,${logo.base64}`} alt="Selected report logo" />
                    </span>
                    <span className="report-logo-name truncate" title={logo.name}>
                      {logo.name}
                    </span>
                  </div>
                )}
                <div className="report-logo-buttons">
                  <button type="button" className="btn btn-outline btn-sm" onClick={() => void chooseLogo()}>
                    <ImagePlus size={15} aria-hidden="true" />
                    {busy === "logo" ? "Choosing…" : logo ? "Change logo" : "Browse for logo"}
                  </button>
                  {logo && (
                    <button type="button" className="btn btn-ghost btn-sm" onClick={removeLogo}>
                      Remove logo
                    </button>
                  )}
                </div>
                <p className="report-hint">PNG or JPEG · up to 2 MB and 4 megapixels. Original proportions preserved.</p>
              </div>

              <details className="report-payment">
                <summary>Payment information (optional)</summary>
                <label className="field">
                  <span className="field-label">Payment instructions</span>
                  <textarea
                    className="input report-textarea"
                    rows={3}
                    maxLength={500}
                    placeholder="Pay via PayPal or Wise. Include reference…"
                    {...field("paymentDetails")}
                  />
                </label>
                <label className="field">
                  <span className="field-label">Payment link</span>
                  <input className="input" type="url" maxLength={2048} placeholder="https://…" {...field("paymentUrl")} />
                </label>
                <label className="field">
                  <span className="field-label">Link text</span>
                  <input className="input" type="text" maxLength={100} placeholder="Pay online" {...field("paymentLabel")} />
                </label>
              </details>

              {changed && <p className="report-changed">Update preview to apply changes before saving.</p>}
            </fieldset>

            <PdfViewer
              key={generation}
              pdf={pdf}
              desktop={actions.desktop}
              openWebAddress={actions.openWebAddress}
              onRendered={() => setRendered(true)}
            />
          </div>

          {error && (
            <p className="field-error report-error" role="alert">
              {error}
            </p>
          )}
          <div className="dialog-buttons">
            <button type="button" className="btn btn-outline" disabled={!controls.update} onClick={() => void updatePreview()}>
              <RefreshCw size={16} aria-hidden="true" />
              {busy === "preview" ? "Updating…" : "Update preview"}
            </button>
            <button type="button" className="btn btn-outline" disabled={!controls.close} onClick={onClose}>
              Close
            </button>
            <button type="button" className="btn" disabled={!controls.save} onClick={() => void save()}>
              <FileDown size={16} aria-hidden="true" />
              {busy === "save" ? "Saving…" : "Save PDF"}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
