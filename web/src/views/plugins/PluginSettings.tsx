// A plug-in's settings: a form built from its configuration schema, or its raw values without one.
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { canSave, ReadEditor } from "../../ui/ReadEditor";
import { useOnAnswer, useRead } from "../../ui/useRead";
import { useSaveOnLeave } from "../../ui/useSaveOnLeave";
import * as api from "./pluginsApi";
import { currentValue, isSecretKey, isVisible, splitArray, type ConfigValues, type SchemaProperty } from "./pluginsModel";
import { requestFailureText } from "../../ui/actionError";

function Field(props: { name: string; property: SchemaProperty; value: unknown; required: boolean; onChange: (value: unknown) => void }) {
  const { t } = useTranslation();
  const { name, property, value } = props;
  const title = property.title || name;
  const label = (
    <span className="text-sm font-medium">
      {title}
      {props.required && <span className="text-destructive"> *</span>}
      {property.title && <span className="ml-1 text-xs text-muted-foreground">({name})</span>}
    </span>
  );
  const text = value === undefined || value === null ? "" : String(value);
  let input;
  if (property.enum) {
    input = (
      <select className="vk-input" aria-label={name} value={text} onChange={(e) => props.onChange(e.target.value)}>
        <option value="">--</option>
        {property.enum.map((option) => (
          <option key={String(option)} value={String(option)}>
            {String(option)}
          </option>
        ))}
      </select>
    );
  } else if (property.type === "boolean") {
    return (
      <div className="plug-field">
        <label className="flex items-center gap-2 text-sm">
          <input type="checkbox" checked={value === true} onChange={(e) => props.onChange(e.target.checked)} />
          {title}
        </label>
        {property.description && <p className="text-xs text-muted-foreground">{property.description}</p>}
      </div>
    );
  } else if (property.type === "integer" || property.type === "number") {
    input = <input type="number" className="vk-input" aria-label={name} value={text} onChange={(e) => props.onChange(Number(e.target.value))} />;
  } else if (property.type === "array") {
    input = (
      <input
        className="vk-input"
        aria-label={name}
        placeholder={t("plugins.arrayHint")}
        value={Array.isArray(value) ? value.join(", ") : text}
        onChange={(e) => props.onChange(splitArray(e.target.value))}
      />
    );
  } else {
    input = (
      <input
        type={isSecretKey(name) ? "password" : "text"}
        className="vk-input"
        aria-label={name}
        placeholder={property.default === undefined ? "" : String(property.default)}
        value={text}
        onChange={(e) => props.onChange(e.target.value)}
      />
    );
  }
  return (
    <label className="plug-field">
      {label}
      {property.description && <span className="text-xs text-muted-foreground">{property.description}</span>}
      {input}
    </label>
  );
}

export function PluginSettings({ base, id }: { base: string; id: string }) {
  const { t } = useTranslation();
  const read = useRead(
    useMemo(() => () => api.settings(base, id), [base, id]),
    "Plugins",
  );
  const [values, setValues] = useState<ConfigValues>({});
  const [message, setMessage] = useState<{ text: string; ok: boolean } | null>(null);
  const [saving, setSaving] = useState(false);
  // the values as read or last saved: an edit is what differs from them
  const saved = useRef("{}");
  useOnAnswer(read.data, (loaded) => {
    if (!loaded) return;
    setValues(loaded.values);
    saved.current = JSON.stringify(loaded.values);
  });
  // closing the settings, another plug-in's, another view or place: an edit not saved is told
  useSaveOnLeave("Plugins", () => {
    const text = JSON.stringify(values);
    return canSave(read) && text !== saved.current ? [{ text, notSaved: t("plugins.leftUnsaved", { id }) }] : [];
  });

  const save = async () => {
    // only values that were read go back
    if (!canSave(read)) return;
    setSaving(true);
    setMessage(null);
    try {
      await api.saveSettings(base, id, values);
      saved.current = JSON.stringify(values);
      setMessage({ text: t("plugins.configSaved"), ok: true });
    } catch (error) {
      setMessage({ text: requestFailureText(t("plugins.configSaveFail"), error, t), ok: false });
    } finally {
      setSaving(false);
    }
  };

  return (
    <ReadEditor
      read={read}
      failedTitle={t("plugins.configLoadFail")}
      loading={<p className="text-sm text-muted-foreground">{t("plugins.loading")}</p>}
    >
      {({ schema }) => {
        const properties = schema?.properties;
        return (
          <div className="plug-panel" data-testid="plugin-settings">
            {!properties ? (
              <>
                <p className="text-sm">{t("plugins.noConfigSchema")}</p>
                <pre className="vk-pre">{JSON.stringify(values, null, 2)}</pre>
              </>
            ) : (
              <>
                {Object.entries(properties)
                  .filter(([, property]) => isVisible(property, values, schema))
                  .map(([name, property]) => (
                    <Field
                      key={name}
                      name={name}
                      property={property}
                      required={schema.required?.includes(name) ?? false}
                      value={currentValue(name, values, schema)}
                      onChange={(value) => setValues((old) => ({ ...old, [name]: value }))}
                    />
                  ))}
                <button type="button" className="btn-primary self-start" disabled={saving || !canSave(read)} onClick={() => void save()}>
                  {t(saving ? "plugins.saving" : "plugins.saveConfig")}
                </button>
              </>
            )}
            {message && <p className={`text-sm ${message.ok ? "text-[var(--ok)]" : "text-destructive"}`}>{message.text}</p>}
          </div>
        );
      }}
    </ReadEditor>
  );
}
