// The two hub stores (agents and skills) as one model: each listing entry in a common
// shape, the listing query, and what tells the two stores apart.
import { z } from "zod";
import { decodeAnswer, decodeOrNull, refuseFailedRead } from "./decode";
import { answerList, flagField, numberField, optNumber, optText, scalarText, textList } from "./shapes";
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

const scalar = z.union([z.string(), z.number(), z.boolean()]);
const optScalar = scalar.nullish();

// Only a plain owner/name pair becomes a link, so the link always stays on the code host.
const REPO_PATTERN = /^[\w.-]+\/[\w.-]+$/;

const hubEntryShape = z
  .object({
    id: scalarText(),
    name: scalarText(),
    description: scalarText(),
    downloads: optNumber,
    installCount: optNumber,
    avgRating: numberField(),
    latestVersion: optScalar,
    version: optScalar,
    authorName: scalarText(),
    license: scalarText(),
    tags: textList,
    isFeatured: flagField(),
    githubStars: numberField(),
    sourceRepo: scalarText(),
    trustLevel: scalarText(),
  })
  .transform(
    (raw): HubEntry => ({
      id: raw.id,
      name: raw.name,
      description: raw.description,
      count: raw.downloads ?? raw.installCount ?? 0,
      rating: raw.avgRating,
      version: String(raw.latestVersion ?? raw.version ?? ""),
      author: raw.authorName,
      license: raw.license,
      tags: raw.tags,
      featured: raw.isFeatured,
      stars: raw.githubStars,
      sourceRepo: REPO_PATTERN.test(raw.sourceRepo) ? raw.sourceRepo : "",
      trustLevel: raw.trustLevel === "official" || raw.trustLevel === "certified" ? raw.trustLevel : "community",
    }),
  );

const entryList = answerList(hubEntryShape).nullish();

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

const listingShape = z.object({ agents: entryList, skills: entryList, data: entryList, total: numberField() });

/** The entries (under the kind's own field, else `data`) and the total of a listing answer; another shape, one without the entries, or one that says it failed, throws. */
export function parseListing(kind: StoreKind, answer: unknown): { entries: HubEntry[]; total: number } {
  refuseFailedRead(answer);
  const shape = listingShape.refine((body) => (body[kind] ?? body.data) != null, { message: `no ${kind} or data list` });
  const body = decodeAnswer(`/api/hub/${kind}`, shape, answer);
  return { entries: body[kind] ?? body.data ?? [], total: body.total };
}

/** Entries with the same id from other authors (agents) or repositories (skills) stay apart. */
export function entryKey(kind: StoreKind, entry: HubEntry): string {
  const owner = kind === "agents" ? entry.author : entry.sourceRepo;
  return owner ? `${owner}::${entry.id}` : entry.id;
}

const installAnswerShape = z.object({
  profile: z.object({ name: optText }).nullish(),
  skill_name: optText,
});

/** The installed item's name from an install answer, else the entry's (the install itself went through). */
export function installedName(kind: StoreKind, answer: unknown, entry: HubEntry): string {
  const body = decodeOrNull(`/api/hub/${kind}/install`, installAnswerShape, answer);
  const name = kind === "agents" ? body?.profile?.name : body?.skill_name;
  return name || entry.name;
}
