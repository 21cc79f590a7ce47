import { useEffect, useId, useRef, useState } from "react";
import { Button } from "@/components/ui/button";
import { Combobox } from "@/components/ui/combobox";
import { Input } from "@/components/ui/input";
import { useAlive } from "@/lib/use-alive";
import { GetRadiusDictionary } from "@/api/radius";
import { attributeToAdd, type AttributePair } from "./auth-request";

export interface AddedAttribute extends AttributePair {
  id: number;
}

export interface AttributeEditorProps {
  pairs: readonly AddedAttribute[];
  onAdd(pair: AttributePair): void;
  onRemove(id: number): void;
}

// The pairs a form's AttributeEditor shows, each with an id of its own for
// React's keys: spread the result into the editor, send `pairs`.
export function useAttributePairs(): AttributeEditorProps {
  const [pairs, setPairs] = useState<AddedAttribute[]>([]);
  const nextId = useRef(0);
  return {
    pairs,
    onAdd: (pair) => setPairs((list) => [...list, { ...pair, id: nextId.current++ }]),
    onRemove: (id) => setPairs((list) => list.filter((added) => added.id !== id)),
  };
}

// The suggested names come in a module of their own, after the screen is
// drawn, followed by those the administrator's dictionary file adds.
function useSuggestedNames(): readonly string[] | undefined {
  const [names, setNames] = useState<readonly string[]>();
  const alive = useAlive();
  useEffect(() => {
    const fileNames = GetRadiusDictionary().then(
      (state) => state.names,
      () => [] as string[], // the built-in names alone
    );
    Promise.all([import("./attribute-names"), fileNames])
      .then(([module, added]) => {
        if (!alive()) return;
        const builtIn = new Set(module.suggestedAttributeNames);
        setNames([...module.suggestedAttributeNames, ...added.filter((name) => !builtIn.has(name))]);
      })
      .catch(() => {}); // no suggestions; any name can still be typed
  }, [alive]);
  return names;
}

// "Additional Attributes": a name (with suggestions, any text accepted) and a
// value, added with "Add" or Enter in the value input (which, with both empty,
// submits the request); under it the pairs
// added so far, each with its "×".
export function AttributeEditor({ pairs, onAdd, onRemove }: AttributeEditorProps) {
  const labelId = useId();
  const names = useSuggestedNames();
  const [name, setName] = useState("");
  const [value, setValue] = useState("");
  const nameInput = useRef<HTMLInputElement>(null);
  const removeButtons = useRef(new Map<number, HTMLButtonElement>());
  const pending = attributeToAdd(name, value);

  const add = () => {
    if (!pending) return;
    onAdd(pending);
    setName("");
    setValue("");
  };

  // The focus goes to the next pair's "×", else the previous one's, else the name.
  const remove = (id: number) => {
    const index = pairs.findIndex((pair) => pair.id === id);
    const neighbour = pairs[index + 1] ?? pairs[index - 1];
    onRemove(id);
    (neighbour ? removeButtons.current.get(neighbour.id) : nameInput.current)?.focus();
  };

  return (
    <div role="group" aria-labelledby={labelId} className="grid gap-2">
      <span id={labelId} className="text-sm leading-none font-medium select-none">
        Additional Attributes
      </span>
      <div className="flex gap-2">
        <Combobox
          ref={nameInput}
          aria-label="Attribute name"
          listLabel="Suggested attribute names"
          placeholder="Attribute..."
          options={names}
          value={name}
          onChange={setName}
        />
        <Input
          aria-label="Attribute value"
          placeholder="Value"
          autoComplete="off"
          spellCheck={false}
          value={value}
          onChange={(event) => setValue(event.target.value)}
          onKeyDown={(event) => {
            if (event.key !== "Enter") return;
            // With nothing typed for a pair, Enter is the form's: it submits.
            if (!pending && name.trim() === "" && value.trim() === "") return;
            event.preventDefault();
            add();
          }}
        />
        <Button
          variant="outline"
          disabled={!pending}
          onClick={() => {
            add();
            nameInput.current?.focus();
          }}
        >
          Add
        </Button>
      </div>
      {pairs.length > 0 && (
        <ul aria-label="Added attributes" className="grid gap-1">
          {pairs.map((pair) => (
            <li key={pair.id} className="flex items-start gap-2 rounded-md bg-muted/50 py-1 pr-1 pl-2.5 text-sm">
              <span className="min-w-0 flex-1 py-0.5 break-all">
                <span className="font-medium">{pair.name}</span>
                {" = "}
                <span className="text-muted-foreground">{pair.value}</span>
              </span>
              <Button
                ref={(button) => {
                  if (button) removeButtons.current.set(pair.id, button);
                  else removeButtons.current.delete(pair.id);
                }}
                variant="ghost"
                size="icon-sm"
                aria-label={`Remove ${pair.name} = ${pair.value}`}
                className="size-6 text-base text-muted-foreground hover:text-destructive"
                onClick={() => remove(pair.id)}
              >
                ×
              </Button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
