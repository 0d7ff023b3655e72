-- The security-log database and the hardware-change log table.
-- Text columns are as wide as the record's slots; every text is utf8mb4, the
-- full UTF-8 range, so characters outside the Basic Multilingual Plane fit.
-- Safe to run again: nothing that exists is changed.

CREATE DATABASE IF NOT EXISTS `seclog`
  CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `seclog`.`SecLog011103` (
  `Id`             CHAR(36)     NOT NULL,  -- GUID text, 8-4-4-4-12 upper-case hex
  `MachineID`      VARCHAR(64)  NOT NULL,
  `MachineGroupID` VARCHAR(64)  NOT NULL,
  `MachineIP`      VARCHAR(32)  NOT NULL,  -- dotted text as sent
  `IntIP`          INT UNSIGNED NOT NULL,  -- MachineIP as a number; 4294967295 when unparsable
  `UserId`         VARCHAR(64)  NOT NULL,
  `UserGroupId`    VARCHAR(64)  NOT NULL,
  `ModProject`     INT          NOT NULL,
  `ModType`        INT          NOT NULL,
  `ModDetails`     MEDIUMTEXT   NOT NULL,  -- the XML change details, whole
  `LogGrade`       INT          NOT NULL,
  `AddTime`        VARCHAR(32)  NOT NULL,  -- a time as text, as sent
  PRIMARY KEY (`Id`),
  KEY `IX_SecLog011103_AddTime` (`AddTime`),
  KEY `IX_SecLog011103_MachineID` (`MachineID`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
