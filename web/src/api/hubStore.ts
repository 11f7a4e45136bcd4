// The two hub stores (agents and skills) as one model: each listing entry in a common
// shape, the listing query, and what tells the two stores apart.
export interface HubEntry {
  id: string;
  name: string;
  description: string;
  count: number;
  rating: number;
  version: string;
  author: string;
  license: string;
  tags: string[];
  featured: boolean;
  stars: number;
  /** "owner/name" of a GitHub repository, or "" when absent or not of that shape. */
  sourceRepo: string;
  trustLevel: "official" | "certified" | "community";
}

type Raw = Record<string, unknown>;

const text = (value: unknown) => (value === undefined || value === null ? "" : String(value));
const num = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

// Only a plain owner/name pair becomes a link, so the link always stays on the code host.
const REPO_PATTERN = /^[\w.-]+\/[\w.-]+$/;

export function toHubEntry(raw: Raw): HubEntry {
  const repo = text(raw.sourceRepo);
  const trust = text(raw.trustLevel);
  return {
    id: text(raw.id),
    name: text(raw.name),
    description: text(raw.description),
    count: num(raw.downloads ?? raw.installCount),
    rating: num(raw.avgRating),
    version: text(raw.latestVersion ?? raw.version),
    author: text(raw.authorName),
    license: text(raw.license),
    tags: Array.isArray(raw.tags) ? raw.tags.map(String) : [],
    featured: raw.isFeatured === true,
    stars: num(raw.githubStars),
    sourceRepo: REPO_PATTERN.test(repo) ? repo : "",
    trustLevel: trust === "official" || trust === "certified" ? trust : "community",
  };
}

export type StoreKind = "agents" | "skills";

export interface StoreSpec {
  kind: StoreKind;
  ns: "agentStore" | "skillStore";
  title: string;
  categories: Array<[string, string]>;
  trustLevels: Array<[string, string]> | null;
  sorts: Array<[string, string]>;
  searchMaxWidth: number;
}

export const AGENT_STORE: StoreSpec = {
  kind: "agents",
  ns: "agentStore",
  title: "Agent Store",
  categories: [
    ["", "allCategories"],
    ["customer_service", "catCustomerService"],
    ["development", "catDevelopment"],
    ["business", "catBusiness"],
    ["creative", "catCreative"],
    ["education", "catEducation"],
    ["productivity", "catProductivity"],
    ["general", "catGeneral"],
  ],
  trustLevels: null,
  sorts: [
    ["downloads", "sortDownloads"],
    ["rating", "sortRating"],
    ["newest", "sortNewest"],
  ],
  searchMaxWidth: 260,
};

export const SKILL_STORE: StoreSpec = {
  kind: "skills",
  ns: "skillStore",
  title: "Skill Store",
  categories: [
    ["", "allCategories"],
    ["general", "catGeneral"],
    ["development", "catDevelopment"],
    ["productivity", "catProductivity"],
    ["data", "catData"],
    ["creative", "catCreative"],
    ["communication", "catCommunication"],
  ],
  trustLevels: [
    ["", "allTrust"],
    ["official", "trustOfficial"],
    ["certified", "trustCertified"],
    ["community", "trustCommunity"],
  ],
  sorts: [
    ["installs", "sortInstalls"],
    ["rating", "sortRating"],
    ["newest", "sortNewest"],
    ["stars", "sortStars"],
  ],
  searchMaxWidth: 220,
};

export const PAGE_SIZE = 20;

export interface ListingFilters {
  q: string;
  category: string;
  trustLevel: string;
  sort: string;
  page: number;
}

export function listingQuery(spec: StoreSpec, filters: ListingFilters): string {
  const params = new URLSearchParams({ sort: filters.sort, page: String(filters.page), limit: String(PAGE_SIZE) });
  if (filters.q) params.set("q", filters.q);
  if (filters.category) params.set("category", filters.category);
  if (spec.trustLevels && filters.trustLevel) params.set("trust_level", filters.trustLevel);
  return params.toString();
}

/** The entries (under the kind's own field, else `data`) and the total of a listing answer. */
export function parseListing(kind: StoreKind, answer: unknown): { entries: HubEntry[]; total: number } {
  const body = (typeof answer === "object" && answer !== null ? answer : {}) as Raw;
  const list = Array.isArray(body[kind]) ? body[kind] : Array.isArray(body.data) ? body.data : [];
  return {
    entries: (list as unknown[]).filter((item): item is Raw => typeof item === "object" && item !== null).map(toHubEntry),
    total: num(body.total),
  };
}

/** Entries with the same id from other authors (agents) or repositories (skills) stay apart. */
export function entryKey(kind: StoreKind, entry: HubEntry): string {
  const owner = kind === "agents" ? entry.author : entry.sourceRepo;
  return owner ? `${owner}::${entry.id}` : entry.id;
}

/** The installed item's name from an install answer, else the entry's. */
export function installedName(kind: StoreKind, answer: unknown, entry: HubEntry): string {
  const body = (typeof answer === "object" && answer !== null ? answer : {}) as Raw;
  const name =
    kind === "agents" ? (body.profile as Raw | undefined)?.name : (body.skill_name as unknown);
  return typeof name === "string" && name ? name : entry.name;
}
