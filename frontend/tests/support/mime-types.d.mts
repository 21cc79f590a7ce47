export declare const mimeTypes: Record<string, string>;
