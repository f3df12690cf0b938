// The service's own texts, spelled exactly as the service spells them (apostrophes included),
// for the pages' own checks that refuse before anything is sent, for the preview store that
// stands in for the service, and for the page tests. messages.test.ts finds each one in the
// service's sources, so a text changed on one side fails there.

export const MESSAGES = {
  // Projects
  enterProjectName: "Enter a project name.",
  nameOrDescriptionTooLong: "Project name or description is too long.",
  stopTimerBeforeArchiving: "Stop this project’s timer before archiving it.",
  stopTimerBeforeDeleting: "Stop this project’s timer before deleting it.",

  // Rates and money
  rateNegative: "Enter a rate of 0 or more.",
  rateTooHigh: "Enter a rate of at most $100,000 per hour.",
  currencyStaysUSD: "Currency stays USD for this file.",

  // Entries
  chooseActiveProject: "Choose an active project.",
  enterValidStart: "Enter a valid start time.",
  endAfterStart: "End time must be after start time.",
  descriptionTooLong: "Description must be 2,000 characters or fewer.",
  entryExistsAgain: "This entry exists again, so there is nothing to restore.",
  entryNotDeleted: "This entry isn’t among the deleted entries.",
  entryProjectDeleted: "This entry’s project was deleted, so the entry can’t be restored.",

  // Periods and charts
  chooseValidRange: "Choose a valid date range.",
  chooseChartBucket: "Choose days or weeks for the chart.",
  reportPageSize: "Choose a page of 1 to 1000 entries.",
  reportCursor: "The report page to continue from is not valid.",

  // The timer
  timerAlreadyRunning: "A timer is already running. Stop it first.",
  noTimerToPause: "There is no timer to pause.",
  noPausedTimer: "There is no paused timer to resume.",
  noRunningTimer: "There’s no running timer.",
  projectNotFound: "Project not found. Refresh and try again.",
  restoreBeforeTracking: "Restore this project before tracking time.",

  // The away-time guard
  awayMinutesRange: "Enter an away threshold between 0 and 1,440 minutes.",
  longRunHoursRange: "Enter a long-running threshold between 0 and 168 hours.",
  reminderTime: "Enter a time between 00:00 and 23:59.",
  reminderWeekdays: "Choose the days of the week to be reminded on.",
  reminderNoDay: "Choose at least one day.",
  awayAlreadyHandled: "This away time was already handled.",

  // Rounding rules
  roundingMode: "Choose a rounding of off, up, nearest or down.",
  roundingMinutes: "Choose rounding to 1, 5, 6, 10, 15 or 30 minutes.",
  roundingPer: "Choose rounding per entry or per day.",
  roundingDefaultRequired: "Choose a default rounding rule.",
  roundingProjectNotFound: "Project not found.",
} as const;

/** The service's limits on what the user types, in bytes of UTF-8, and on an hourly rate. */
export const LIMITS = {
  nameBytes: 120,
  descriptionBytes: 2000,
  /** $100,000 an hour. */
  rateCents: 10_000_000,
  awayMinutes: 1440,
  longRunHours: 168,
  /** A computer's name for sync. */
  deviceNameBytes: 60,
} as const;
