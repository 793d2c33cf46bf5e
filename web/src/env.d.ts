// Set at build time from XIUHE_API_BASE_URL (see vite.config.ts).
declare const __XIUHE_API_BASE_URL__: string;
