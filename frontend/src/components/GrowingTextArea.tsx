// A multi-line text field that grows with its text (up to a cap set in CSS, then it
// scrolls), for descriptions that run to a few hundred words. Enter saves the form, as in a
// one-line field; Shift+Enter starts a new line.

import { forwardRef, useCallback, useLayoutEffect, useRef, type KeyboardEvent, type TextareaHTMLAttributes } from "react";

type Props = TextareaHTMLAttributes<HTMLTextAreaElement> & { value: string };

export const GrowingTextArea = forwardRef<HTMLTextAreaElement, Props>(function GrowingTextArea(
  { className, onKeyDown, value, ...rest },
  forwarded,
) {
  const own = useRef<HTMLTextAreaElement | null>(null);
  const setRef = useCallback(
    (node: HTMLTextAreaElement | null) => {
      own.current = node;
      if (typeof forwarded === "function") forwarded(node);
      else if (forwarded) forwarded.current = node;
    },
    [forwarded],
  );

  useLayoutEffect(() => {
    const node = own.current;
    if (!node) return;
    // Shrink first, so that deleting text makes the field smaller again.
    node.style.height = "auto";
    node.style.height = `${node.scrollHeight + node.offsetHeight - node.clientHeight}px`;
  }, [value]);

  const keyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    onKeyDown?.(event);
    if (event.defaultPrevented || event.key !== "Enter" || event.shiftKey || event.nativeEvent.isComposing) return;
    event.preventDefault();
    event.currentTarget.form?.requestSubmit();
  };

  return (
    <textarea
      {...rest}
      ref={setRef}
      rows={1}
      value={value}
      className={className ? `${className} growing-textarea` : "growing-textarea"}
      onKeyDown={keyDown}
    />
  );
});
