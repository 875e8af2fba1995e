/*
 * Holds the SQL of both batches behind a schema read: the server's properties and settings, then
 * the catalog as 24 result sets. The reading code finds result sets by position and columns by
 * number, so the order of statements and of select lists is a contract with SchemaReader.cpp. A
 * column put in the middle of a list shifts the numbers of those after it, and a statement moved
 * or added has to be matched in the RowReaders table. Ids such as object_id, index_id and
 * column_id tie the rows of one set to those of another.
 */
#include "sql/SchemaReader.h"

// The two texts the schema reader sends. Every difference between versions and editions is settled
// here, in SQL, so that the reading code always sees the same result sets with the same columns.
namespace Tarvelin::Sql::Schema::SchemaReader {

// Two result sets: one row of properties, then one row per setting as name and value.
// SERVERPROPERTY returns sql_variant, so each cast fixes the type that the typed getters test for.
// The settings query runs through sp_executesql, so its text is compiled only when that branch is
// taken; this is also why its inner quotes are doubled. The WHERE 1 = 0 branch sends no rows but
// still a result set, which the reader needs in order to move on to a second set without failing.
const QString ServerQuery = QStringLiteral(R"sql(SELECT CAST(SERVERPROPERTY('ServerName') AS nvarchar(256)),
       CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)),
       CAST(SERVERPROPERTY('ProductLevel') AS nvarchar(128)),
       CAST(SERVERPROPERTY('ProductUpdateLevel') AS nvarchar(128)),
       CAST(SERVERPROPERTY('Edition') AS nvarchar(128)),
       CAST(SERVERPROPERTY('EngineEdition') AS int),
       CAST(SERVERPROPERTY('Collation') AS nvarchar(128));

-- Azure SQL Database has no sys.configurations: an empty set of the same shape.
IF CAST(SERVERPROPERTY('EngineEdition') AS int) = 5
    SELECT CAST(NULL AS nvarchar(128)), CAST(NULL AS nvarchar(100)) WHERE 1 = 0;
ELSE
    EXEC sys.sp_executesql N'SELECT name, CONVERT(nvarchar(100), value_in_use)
FROM sys.configurations
WHERE name IN (N''max server memory (MB)'', N''min server memory (MB)'', N''max degree of parallelism'',
    N''cost threshold for parallelism'', N''optimize for ad hoc workloads'', N''backup compression default'',
    N''clr enabled'', N''clr strict security'', N''contained database authentication'',
    N''cross db ownership chaining'', N''remote admin connections'', N''xp_cmdshell'', N''Database Mail XPs'',
    N''Ad Hoc Distributed Queries'')
ORDER BY name';
)sql");

// Several filters guard the required getters; heaps, for instance, have no name and are left out
// of set 6. In set 7 an included column has key ordinal 0 and is sorted by index_column_id
// instead. An index_id below 2 means the heap or clustered index, so joins on it find at most one
// index per table. Set 24 counts rows in a subquery because the join to allocation units would
// repeat a partition's count for each unit. Sizes in sets 2 and 24 are in pages of 8 KB, which the
// reader converts.
const QString CatalogQuery = QStringLiteral(R"sql(-- 1. The database, with its options in the reader's fixed order.
SELECT DB_NAME(), d.collation_name, d.compatibility_level, d.recovery_model_desc, d.create_date,
       CAST(DATABASEPROPERTYEX(DB_NAME(), 'Edition') AS nvarchar(128)),
       CAST(DATABASEPROPERTYEX(DB_NAME(), 'ServiceObjective') AS nvarchar(128)),
       d.is_auto_close_on, d.is_auto_shrink_on, d.is_auto_create_stats_on, d.is_auto_update_stats_on,
       d.is_auto_update_stats_async_on, d.is_read_committed_snapshot_on, d.snapshot_isolation_state_desc,
       d.page_verify_option_desc, d.is_ansi_nulls_on, d.is_ansi_padding_on, d.is_ansi_warnings_on,
       d.is_arithabort_on, d.is_quoted_identifier_on, d.is_concat_null_yields_null_on,
       d.is_numeric_roundabort_on, d.is_recursive_triggers_on, d.is_parameterization_forced, d.is_read_only,
       d.user_access_desc, d.containment_desc, d.delayed_durability_desc, d.is_query_store_on, d.is_encrypted,
       d.target_recovery_time_in_seconds, d.is_trustworthy_on, d.is_db_chaining_on, d.is_broker_enabled
FROM sys.databases d
WHERE d.database_id = DB_ID();

-- 2. Database files.
SELECT f.name, f.type_desc, fg.name, CAST(f.size AS bigint), CAST(f.max_size AS bigint), CAST(f.growth AS bigint),
       f.is_percent_growth
FROM sys.database_files f
LEFT JOIN sys.filegroups fg ON fg.data_space_id = f.data_space_id
ORDER BY f.file_id;

-- 3. Schemas: dbo and the user schemas.
SELECT s.schema_id, s.name, p.name
FROM sys.schemas s
JOIN sys.database_principals p ON p.principal_id = s.principal_id
WHERE s.schema_id = 1 OR s.schema_id BETWEEN 5 AND 16383
ORDER BY s.name;

-- 4. Tables.
SELECT t.object_id, SCHEMA_NAME(t.schema_id), t.name, t.create_date, t.modify_date, ds.name,
       t.is_memory_optimized, t.temporal_type_desc,
       OBJECT_SCHEMA_NAME(t.history_table_id) + N'.' + OBJECT_NAME(t.history_table_id),
       t.is_node, t.is_edge, t.is_external, t.is_filetable,
       eds.name, et.location, eff.name, et.remote_schema_name, et.remote_object_name
FROM sys.tables t
LEFT JOIN sys.indexes i ON i.object_id = t.object_id AND i.index_id < 2
LEFT JOIN sys.data_spaces ds ON ds.data_space_id = i.data_space_id
LEFT JOIN sys.external_tables et ON et.object_id = t.object_id
LEFT JOIN sys.external_data_sources eds ON eds.data_source_id = et.data_source_id
LEFT JOIN sys.external_file_formats eff ON eff.file_format_id = et.file_format_id
WHERE t.is_ms_shipped = 0
  AND NOT EXISTS (SELECT 1 FROM sys.extended_properties x WHERE x.class = 1 AND x.major_id = t.object_id
                  AND x.minor_id = 0 AND x.name = N'microsoft_database_tools_support')
ORDER BY 2, 3;

-- 5. Table columns; graph columns are left out.
SELECT c.object_id, c.column_id, c.name, ty.name, SCHEMA_NAME(ty.schema_id), ty.is_user_defined,
       c.max_length, c.precision, c.scale, c.is_nullable, c.is_identity,
       CONVERT(nvarchar(40), ic.seed_value), CONVERT(nvarchar(40), ic.increment_value),
       cc.definition, CAST(ISNULL(cc.is_persisted, 0) AS bit), dc.name, dc.definition, c.collation_name,
       c.is_rowguidcol, c.is_sparse, mc.masking_function,
       c.encryption_type_desc, c.encryption_algorithm_name, cek.name,
       CASE WHEN ty.is_user_defined = 1 AND ty.is_assembly_type = 0 THEN TYPE_NAME(ty.system_type_id) END,
       CASE WHEN c.generated_always_type <> 0 THEN c.generated_always_type_desc END
FROM sys.columns c
JOIN sys.tables t ON t.object_id = c.object_id
JOIN sys.types ty ON ty.user_type_id = c.user_type_id
LEFT JOIN sys.identity_columns ic ON ic.object_id = c.object_id AND ic.column_id = c.column_id
LEFT JOIN sys.computed_columns cc ON cc.object_id = c.object_id AND cc.column_id = c.column_id
LEFT JOIN sys.default_constraints dc ON dc.object_id = c.default_object_id
LEFT JOIN sys.masked_columns mc ON mc.object_id = c.object_id AND mc.column_id = c.column_id
LEFT JOIN sys.column_encryption_keys cek ON cek.column_encryption_key_id = c.column_encryption_key_id
WHERE t.is_ms_shipped = 0 AND c.graph_type IS NULL
ORDER BY c.object_id, c.column_id;

-- 6. Indexes, without heaps and the internal unique index of node and edge tables.
SELECT i.object_id, i.index_id, i.name, i.type_desc, i.is_unique, i.is_primary_key, i.is_unique_constraint,
       i.is_disabled, i.filter_definition
FROM sys.indexes i
JOIN sys.tables t ON t.object_id = i.object_id
WHERE t.is_ms_shipped = 0 AND i.type > 0
  AND NOT ((t.is_node = 1 OR t.is_edge = 1) AND i.name LIKE N'GRAPH[_]UNIQUE[_]INDEX[_]%')
ORDER BY i.object_id, i.is_primary_key DESC, i.name;

-- 7. Index columns: key columns in key order, then included columns.
SELECT ic.object_id, ic.index_id,
       CASE c.graph_type WHEN 1 THEN CASE t.is_edge WHEN 1 THEN N'$edge_id' ELSE N'$node_id' END
                         WHEN 3 THEN N'$from_id' WHEN 6 THEN N'$to_id' ELSE c.name END,
       ic.is_descending_key, ic.is_included_column
FROM sys.index_columns ic
JOIN sys.columns c ON c.object_id = ic.object_id AND c.column_id = ic.column_id
JOIN sys.tables t ON t.object_id = ic.object_id
WHERE t.is_ms_shipped = 0 AND (c.graph_type IS NULL OR c.graph_type IN (1, 3, 6))
ORDER BY ic.object_id, ic.index_id, ic.is_included_column,
         CASE WHEN ic.key_ordinal = 0 THEN ic.index_column_id ELSE ic.key_ordinal END;

-- 8. Foreign keys.
SELECT fk.object_id, fk.parent_object_id, fk.name, OBJECT_SCHEMA_NAME(fk.referenced_object_id),
       OBJECT_NAME(fk.referenced_object_id), fk.delete_referential_action_desc,
       fk.update_referential_action_desc, fk.is_disabled, fk.is_not_trusted
FROM sys.foreign_keys fk
JOIN sys.tables t ON t.object_id = fk.parent_object_id
WHERE t.is_ms_shipped = 0
ORDER BY fk.parent_object_id, fk.name;

-- 9. Foreign key columns.
SELECT fkc.constraint_object_id, pc.name, rc.name
FROM sys.foreign_key_columns fkc
JOIN sys.columns pc ON pc.object_id = fkc.parent_object_id AND pc.column_id = fkc.parent_column_id
JOIN sys.columns rc ON rc.object_id = fkc.referenced_object_id AND rc.column_id = fkc.referenced_column_id
ORDER BY fkc.constraint_object_id, fkc.constraint_column_id;

-- 10. Check constraints.
SELECT cc.parent_object_id, cc.name, COL_NAME(cc.parent_object_id, cc.parent_column_id), cc.definition,
       cc.is_disabled
FROM sys.check_constraints cc
JOIN sys.tables t ON t.object_id = cc.parent_object_id
WHERE t.is_ms_shipped = 0
ORDER BY cc.parent_object_id, cc.name;

-- 11. Edge constraints, one row per clause; an empty set of the same shape where the server has none.
IF OBJECT_ID(N'sys.edge_constraints') IS NOT NULL
    EXEC sys.sp_executesql N'SELECT ec.parent_object_id, ec.object_id, ec.name, ec.delete_referential_action_desc,
       ec.is_disabled, OBJECT_SCHEMA_NAME(cl.from_object_id), OBJECT_NAME(cl.from_object_id),
       OBJECT_SCHEMA_NAME(cl.to_object_id), OBJECT_NAME(cl.to_object_id)
FROM sys.edge_constraints ec
JOIN sys.edge_constraint_clauses cl ON cl.object_id = ec.object_id
JOIN sys.tables t ON t.object_id = ec.parent_object_id
WHERE t.is_ms_shipped = 0
ORDER BY ec.parent_object_id, ec.name, cl.clause_number'
ELSE
    SELECT 0, 0, N'', N'', CAST(0 AS bit), N'', N'', N'', N'' WHERE 1 = 0;

-- 12. Modules: views, procedures and functions.
SELECT o.object_id, SCHEMA_NAME(o.schema_id), o.name, o.type_desc, o.create_date, o.modify_date, m.definition,
       CAST(ISNULL(m.is_schema_bound, 0) AS bit), CAST(ISNULL(m.uses_ansi_nulls, 0) AS bit),
       CAST(ISNULL(m.uses_quoted_identifier, 0) AS bit),
       CASE m.execute_as_principal_id WHEN -2 THEN N'OWNER' ELSE USER_NAME(m.execute_as_principal_id) END
FROM sys.objects o
LEFT JOIN sys.sql_modules m ON m.object_id = o.object_id
WHERE o.is_ms_shipped = 0 AND o.type IN ('V', 'P', 'PC', 'FN', 'IF', 'TF', 'FS', 'FT', 'AF')
  AND NOT EXISTS (SELECT 1 FROM sys.extended_properties x WHERE x.class = 1 AND x.major_id = o.object_id
                  AND x.minor_id = 0 AND x.name = N'microsoft_database_tools_support')
ORDER BY 2, 3;

-- 13. Columns of views, table-valued functions and table types.
SELECT c.object_id, c.column_id, c.name, ty.name, SCHEMA_NAME(ty.schema_id), ty.is_user_defined,
       c.max_length, c.precision, c.scale, c.is_nullable, c.is_identity, c.collation_name
FROM sys.columns c
JOIN sys.objects o ON o.object_id = c.object_id
JOIN sys.types ty ON ty.user_type_id = c.user_type_id
WHERE (o.type IN ('V', 'IF', 'TF', 'FT') AND o.is_ms_shipped = 0) OR o.type = 'TT'
ORDER BY c.object_id, c.column_id;

-- 14. Parameters; a function's return value is parameter 0.
SELECT p.object_id, p.parameter_id, p.name, ty.name, SCHEMA_NAME(ty.schema_id), ty.is_user_defined,
       p.max_length, p.precision, p.scale, p.is_output, p.is_readonly
FROM sys.parameters p
JOIN sys.objects o ON o.object_id = p.object_id
JOIN sys.types ty ON ty.user_type_id = p.user_type_id
WHERE o.is_ms_shipped = 0
ORDER BY p.object_id, p.parameter_id;

-- 15. Triggers: database triggers first, then table and view triggers.
SELECT t.object_id, OBJECT_SCHEMA_NAME(t.object_id), t.name,
       CASE WHEN t.parent_class = 1 THEN OBJECT_SCHEMA_NAME(t.parent_id) + N'.' + OBJECT_NAME(t.parent_id) END,
       t.is_instead_of_trigger, t.is_disabled, t.create_date, t.modify_date, m.definition,
       STUFF((SELECT N',' + te.type_desc FROM sys.trigger_events te WHERE te.object_id = t.object_id
              ORDER BY te.type_desc FOR XML PATH('')), 1, 1, N'')
FROM sys.triggers t
LEFT JOIN sys.sql_modules m ON m.object_id = t.object_id
WHERE t.is_ms_shipped = 0
ORDER BY t.parent_class, 2, 3;

-- 16. User types: alias types and table types.
SELECT t.user_type_id, SCHEMA_NAME(t.schema_id), t.name, t.is_table_type, TYPE_NAME(t.system_type_id),
       t.max_length, t.precision, t.scale, t.is_nullable, tt.type_table_object_id
FROM sys.types t
LEFT JOIN sys.table_types tt ON tt.user_type_id = t.user_type_id
WHERE t.is_user_defined = 1
ORDER BY 2, 3;

-- 17. Sequences.
SELECT s.object_id, SCHEMA_NAME(s.schema_id), s.name, TYPE_NAME(s.user_type_id),
       CONVERT(nvarchar(40), s.start_value), CONVERT(nvarchar(40), s.increment),
       CONVERT(nvarchar(40), s.minimum_value), CONVERT(nvarchar(40), s.maximum_value),
       s.is_cycling, s.is_cached, s.cache_size
FROM sys.sequences s
WHERE s.is_ms_shipped = 0
ORDER BY 2, 3;

-- 18. Synonyms.
SELECT s.object_id, SCHEMA_NAME(s.schema_id), s.name, s.base_object_name
FROM sys.synonyms s
WHERE s.is_ms_shipped = 0
ORDER BY 2, 3;

-- 19. Principals; Azure SQL Database does not map them to logins.
IF CAST(SERVERPROPERTY('EngineEdition') AS int) = 5
    SELECT p.principal_id, p.name, p.type_desc, p.default_schema_name, p.authentication_type_desc, p.create_date,
           CAST(NULL AS nvarchar(128))
    FROM sys.database_principals p
    WHERE (p.principal_id = 1 OR p.principal_id > 4) AND p.is_fixed_role = 0 AND p.name NOT LIKE N'##%'
    ORDER BY p.name;
ELSE
    EXEC sys.sp_executesql N'SELECT p.principal_id, p.name, p.type_desc, p.default_schema_name,
       p.authentication_type_desc, p.create_date, SUSER_SNAME(p.sid)
FROM sys.database_principals p
WHERE (p.principal_id = 1 OR p.principal_id > 4) AND p.is_fixed_role = 0 AND p.name NOT LIKE N''##%''
ORDER BY p.name';

-- 20. Role members.
SELECT r.name, m.name
FROM sys.database_role_members rm
JOIN sys.database_principals r ON r.principal_id = rm.role_principal_id
JOIN sys.database_principals m ON m.principal_id = rm.member_principal_id
ORDER BY r.name, m.name;

-- 21. Permissions on the database, objects and schemas, without the database-level CONNECT.
SELECT g.name, pe.permission_name, pe.state_desc, pe.class_desc,
       CASE pe.class WHEN 1 THEN OBJECT_SCHEMA_NAME(pe.major_id) + N'.' + OBJECT_NAME(pe.major_id)
                     WHEN 3 THEN SCHEMA_NAME(pe.major_id) END,
       CASE WHEN pe.class = 1 AND pe.minor_id > 0 THEN COL_NAME(pe.major_id, pe.minor_id) END
FROM sys.database_permissions pe
JOIN sys.database_principals g ON g.principal_id = pe.grantee_principal_id
WHERE pe.class IN (0, 1, 3) AND NOT (pe.class = 0 AND pe.permission_name = N'CONNECT')
  AND (pe.class <> 1 OR OBJECTPROPERTY(pe.major_id, 'IsMSShipped') = 0) AND g.name NOT LIKE N'##%'
ORDER BY 1, 4, 5, 2;

-- 22. Dependencies of objects on objects and types, without self-references.
SELECT DISTINCT OBJECT_SCHEMA_NAME(d.referencing_id) + N'.' + OBJECT_NAME(d.referencing_id),
       d.referenced_server_name, d.referenced_database_name,
       COALESCE(d.referenced_schema_name,
                CASE d.referenced_class WHEN 1 THEN OBJECT_SCHEMA_NAME(d.referenced_id)
                     WHEN 6 THEN (SELECT SCHEMA_NAME(ty.schema_id) FROM sys.types ty
                                  WHERE ty.user_type_id = d.referenced_id) END),
       d.referenced_entity_name,
       CASE d.referenced_class WHEN 6 THEN N'TYPE' ELSE ro.type_desc END
FROM sys.sql_expression_dependencies d
JOIN sys.objects o ON o.object_id = d.referencing_id
LEFT JOIN sys.objects ro ON d.referenced_class = 1 AND ro.object_id = d.referenced_id
WHERE d.referencing_class = 1 AND d.referenced_class IN (1, 6) AND o.is_ms_shipped = 0
  AND NOT (d.referenced_class = 1 AND d.referenced_id IS NOT NULL AND d.referenced_id = d.referencing_id)
ORDER BY 1, 5;

-- 23. Extended properties.
SELECT ep.class, ep.major_id, ep.minor_id, ep.name, CONVERT(nvarchar(4000), ep.value)
FROM sys.extended_properties ep
WHERE ep.class IN (0, 1, 2, 3, 4, 6)
ORDER BY ep.class, ep.major_id, ep.minor_id, ep.name;

-- 24. Rows and space of each table.
SELECT t.object_id,
       (SELECT SUM(pr.rows) FROM sys.partitions pr WHERE pr.object_id = t.object_id AND pr.index_id < 2),
       SUM(au.total_pages), SUM(au.used_pages),
       SUM(CASE WHEN p.index_id < 2 THEN CASE au.type WHEN 1 THEN au.data_pages ELSE au.used_pages END ELSE 0 END)
FROM sys.tables t
JOIN sys.partitions p ON p.object_id = t.object_id
JOIN sys.allocation_units au ON au.container_id = CASE au.type WHEN 2 THEN p.partition_id ELSE p.hobt_id END
WHERE t.is_ms_shipped = 0
GROUP BY t.object_id;
)sql");

}  // namespace Tarvelin::Sql::Schema::SchemaReader
