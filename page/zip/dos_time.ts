// The MS-DOS time and date fields of ZIP headers, from a timestamp's local-time fields.
//   dos_time(date)   hours << 11 | minutes << 5 | seconds / 2 (two-second resolution)
//   dos_date(date)   (year - 1980) << 9 | month << 5 | day
const DOS_EPOCH_YEAR = 1980;

export function dos_time(date: Date): number {
  return date.getHours() * 2048 + date.getMinutes() * 32 + Math.floor(date.getSeconds() / 2);
}

export function dos_date(date: Date): number {
  return (date.getFullYear() - DOS_EPOCH_YEAR) * 512 + (date.getMonth() + 1) * 32 + date.getDate();
}
